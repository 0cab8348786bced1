// The provider contract suite (provider_contract_test.cpp), run for every
// provider: each provider's test program instantiates it with what its
// library must show.
//
//   INSTANTIATE_TEST_SUITE_P(kvSysInfo, ProviderContract, ::testing::Values(&SYSINFO_CONTRACT));
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "testkit/host/host_standin.h"

namespace kvtest {

struct ContractItem {
    int32_t Id;
    int32_t Type;
    const char* Name;
    const char* Description;  // code page 1252
};

struct ContractText {
    UINT Id;
    const char* English;  // code page 1252
    const char* German;
};

struct ContractVersionValue {
    const char* Name;
    const char* Text;  // "" also when the value is missing
};

struct ProviderContractCase {
    const char* Dll;           // in dist/<target>
    const char* ProviderGuid;  // the registration's id, as text
    const char* Name;          // the registration's name
    std::vector<ContractItem> Items;
    std::ptrdiff_t ValueBytes;              // the least distance between two value addresses
    std::vector<int32_t> BadIndexes;        // PPC_ITEMINFO selectors that describe nothing
    std::vector<int32_t> BadIds;            // PPC_SUBSCRIBE selectors that find nothing
    std::vector<int32_t> UnknownCommands;   // answer 0 and write nothing
    std::vector<ContractText> Texts;        // in string tables 0x0400 and 0x0407
    UINT MissingText;                       // an id of the first block without a text
    std::vector<std::pair<int, int>> Icon;  // icon group 101: size and bits per pixel of each image, sorted
    DWORD FileVersionMS, FileVersionLS, ProductVersionMS, ProductVersionLS;
    WORD Translation[2];  // language, code page
    std::vector<ContractVersionValue> VersionValues;
};

// A case prints as its library, in the test list too.
inline void PrintTo(const ProviderContractCase* c, std::ostream* os) { *os << c->Dll; }

// The suite's name in the test list is the library's.
struct ContractCaseName {
    std::string operator()(const ::testing::TestParamInfo<const ProviderContractCase*>& info) const {
        std::string name = info.param->Dll;
        return name.substr(0, name.find('.'));
    }
};

class ProviderContract : public ::testing::TestWithParam<const ProviderContractCase*> {
protected:
    void SetUp() override { ASSERT_TRUE(host.Load(DistPath(GetParam()->Dll))) << host.Error(); }
    const ProviderContractCase& Expected() const { return *GetParam(); }
    HostStandIn host;
};

}  // namespace kvtest
