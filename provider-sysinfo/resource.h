// Resource ids of kvSysInfo.dll; read by the resource script and the code.
#pragma once

#define IDS_PROVIDER_NAME 100
#define IDS_PROVIDER_GROUP 101
#define IDS_PROVIDER_DESCRIPTION 102

#define IDI_PROVIDER 101
