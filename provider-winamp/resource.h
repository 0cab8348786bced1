// Resource ids of kvWinamp.dll; read by the resource script and the code.
#pragma once

#define IDS_PROVIDER_NAME 100
#define IDS_PROVIDER_GROUP 101
#define IDS_PROVIDER_DESCRIPTION 102
#define IDS_WINAMP_NOT_FOUND 110
#define IDS_SERVER_NOT_INSTALLED 111
#define IDS_WINAMP_NOT_RUNNING 112

#define IDI_PROVIDER 101

#define IDB_REPEAT 100
#define IDB_REPEAT_LOOP 101
#define IDB_REPEAT_OFF 102
#define IDB_PLAY 103
#define IDB_PAUSE 104
#define IDB_STOP 105
#define IDB_BEAT_BASE 106
#define IDB_SHUFFLE 107
#define IDB_SHUFFLE_OFF 108
#define IDB_STEREO 109
#define IDB_MONO 110
#define IDB_FIRST IDB_REPEAT
#define IDB_LAST IDB_MONO
