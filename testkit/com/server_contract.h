// The contract every COM in-process server of the project keeps, as one
// parameterised GoogleTest suite run against the built DLL: unknown class,
// aggregation (refused, or for a class that supports it: the inner IUnknown
// only), QueryInterface rules, reference counts, DllCanUnloadNow
// while a factory or an object is held, and the register/unregister round trip.
//
//   using kvtest::ComServerContract;  // the macro takes the suite's plain name
//   INSTANTIATE_TEST_SUITE_P(Server, ComServerContract,
//       ::testing::Values(kvtest::ComServerCase{"kvShellExt", kvtest::DistPath("kvShellExt.dll"),
//           CLSID_X, __uuidof(IPersistFile), KEY_WOW64_64KEY, {{HKEY_CLASSES_ROOT, L".lcd"}}}),
//       kvtest::ComServerCaseName);
//
// Register with LOCK registry: the round trip writes the prefix's registry.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/handle.h"

namespace kvtest {

struct RegistryKeyCheck {
    HKEY Root;
    const wchar_t* Key;
};

struct ComServerCase {
    std::string Name;                    // in the test names: letters and digits
    std::string DllPath;                 // the built server
    CLSID Clsid;                         // a class it serves
    IID Interface;                       // an interface objects of that class answer
    REGSAM View;                         // the registry view of its registration: KEY_WOW64_64KEY, KEY_WOW64_32KEY or 0
    std::vector<RegistryKeyCheck> Keys;  // there after DllRegisterServer, gone after DllUnregisterServer
    bool Aggregatable = false;           // objects of the class can be aggregated
};

std::string ComServerCaseName(const ::testing::TestParamInfo<ComServerCase>& info);
// Shows a case by its name in test output.
void PrintTo(const ComServerCase& server, std::ostream* os);

class ComServerContract : public ::testing::TestWithParam<ComServerCase> {
protected:
    void SetUp() override;
    void TearDown() override;

    kv::UniqueModule module_;
    HRESULT(WINAPI* canUnloadNow_)() = nullptr;
    HRESULT(WINAPI* getClassObject_)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(WINAPI* registerServer_)() = nullptr;
    HRESULT(WINAPI* unregisterServer_)() = nullptr;
};

}  // namespace kvtest
