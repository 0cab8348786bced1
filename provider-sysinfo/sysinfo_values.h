// kvSysInfo's six value buffers and the gathering that fills them.
#pragma once
#include <cstdint>

#include "provider-sysinfo/sysinfo_format.h"

namespace kvsys {

struct Values {
    char SystemName[VALUE_SIZE];
    char SystemVersion[VALUE_SIZE];
    char ComputerName[VALUE_SIZE];
    char UserName[VALUE_SIZE];
    char ComputerType[VALUE_SIZE];
    char CpuRam[VALUE_SIZE];
};

// Static, all zero at load: every value is the empty text until the first update.
extern Values g_values;

// Writes the System Name and System Version texts. name is a zeroed
// 100-byte buffer; the version text is written only when versionSize > 15.
void ReadWindowsVersion(char* name, char* version, uint16_t versionSize);

// PPC_UPDATE: gathers all six values anew.
void GatherValues();

}  // namespace kvsys
