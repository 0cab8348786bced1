// The host's AppID record below HKEY_LOCAL_MACHINE, from the installer's
// variables "<APPCLASSGUID>", "<APPNAME>" and "<COMPANYNAME>".
#pragma once
#include "installer-support/setup_table.h"

namespace kv::install {

// Writes "Set" (a UUID, made once), "Name", "Company" and "Key" under the key
// the GUID names; nothing without a GUID or a key.
void WriteAppIdRecord(const SetupCallbackTable& table);

}  // namespace kv::install
