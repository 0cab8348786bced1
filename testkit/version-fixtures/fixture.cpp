// A DLL that carries nothing but its version block (fixture.rc.in).
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
