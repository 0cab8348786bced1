// The arithmetic of the plug-in's self-installation: the install-state bits,
// the flags and results of the install exports, version order, and what each
// export does for a state and its flags. No windows.h: natively testable.
#pragma once
#include <cstdint>
#include <string>

namespace kv {

// Install-state bits (CheckInstallState). Bit 0x01 is never part of a state.
constexpr int32_t INST_NO_WINAMP = 0x02;
constexpr int32_t INST_NOT_INSTALLED = 0x04;
constexpr int32_t INST_OLDER_INSTALLED = 0x08;
constexpr int32_t INST_NEWER_INSTALLED = 0x10;
constexpr int32_t INST_WINAMP_RUNNING = 0x20;
constexpr int32_t INST_COPY_FAILED = 0x40;  // added by the install flow only
constexpr int32_t INST_WINAMP_PLAYING = 0x100;

// Results of the install exports besides the (negated) state bits.
constexpr int32_t INST_DONE = 1;
constexpr int32_t UNINST_FAILED = -128;

// Flags of DllRegisterPlugin and DllUnregisterPlugin; other bits are ignored.
constexpr uint32_t INSTF_SILENT = 0x01;
constexpr uint32_t INSTF_NO_ERROR_BOX = 0x02;
constexpr uint32_t INSTF_QUERY = 0x04;
constexpr uint32_t INSTF_NO_RESTART = 0x08;
constexpr uint32_t INSTF_START_WINAMP = 0x10;
constexpr uint32_t INSTF_PLAY = 0x20;

// The flags the server wrappers pass.
constexpr uint32_t INSTF_SERVER = INSTF_SILENT | INSTF_NO_ERROR_BOX;

// Winamp's answers to the play-state request, and its play command.
constexpr int32_t WINAMP_PLAYING = 1;
constexpr uint32_t WINAMP_PLAY_COMMAND = 40045;

// Polls for Winamp's window while it closes or starts, and attempts at
// copying onto or deleting a file that Winamp may still hold.
constexpr int WINAMP_POLLS = 40;
constexpr uint32_t WINAMP_POLL_MS = 500;
constexpr int FILE_ATTEMPTS = 10;
constexpr uint32_t FILE_ATTEMPT_MS = 1000;

// The copy in Winamp's plug-in folder, as the check, the copy and the
// deletion name it (file names match without regard to case).
constexpr const char INSTALLED_COPY_CHECKED[] = "GEN_KVLCDSRV.dll";
constexpr const char INSTALLED_COPY_WRITTEN[] = "gen_kvLCDsrv.dll";
constexpr const char INSTALLED_COPY_DELETED[] = "gen_kvLCDsrv.DLL";

// The message boxes (the product's own wording).
constexpr const char INSTALL_CAPTION[] = "LCD-Display Winamp plugin installation";
constexpr const char UNINSTALL_CAPTION[] = "LCD-Display Winamp plugin uninstallation";
constexpr const char ERROR_CAPTION[] = "Error";
constexpr const char QUESTION_MISSING_COPY[] =
    "Winamp was found on you computer.\n"
    "In order to display informations from\n"
    "Winamp on the LCD-Display, you need\n"
    "to install a special plugin.\n"
    "Do you wish to install this plugin now?";
constexpr const char QUESTION_OLDER_COPY[] =
    "An older version of the Winamp plugin\n"
    "for the LCD-Display is already installed\n"
    "on your computer and must be updated.\n"
    "Do you wish to update the plugin now?";
constexpr const char UNINSTALL_NOTICE[] =
    "In order to uninstall the LCD-Display\n"
    "plugin for Winamp, Winamp must be restarted.";

// A file's version, from the fixed part of its version resource.
struct FileVersionNumbers {
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Release = 0;
    int32_t Build = 0;
};

FileVersionNumbers VersionFromFixed(uint32_t fileVersionMS, uint32_t fileVersionLS);

// Below 0 when a is lower than b, 0 when equal, above 0 when higher: major
// first, then minor, release and build.
int CompareVersions(const FileVersionNumbers& a, const FileVersionNumbers& b);

// What the check found on the machine.
struct InstallFindings {
    bool WinampProgram = false;  // winamp.exe in an absolute install folder
    bool CopyPresent = false;    // the copy in its plug-in folder
    bool VersionsRead = false;   // both versions below were read
    FileVersionNumbers Own, Installed;
    bool WinampWindow = false;  // a window of Winamp's main window class
    int32_t PlayState = 0;      // its answer to the play-state request; 0 when it gave none
};

int32_t InstallStateOf(const InstallFindings& findings);

// What DllRegisterPlugin does for a state and its flags.
enum class InstallQuestion { None, MissingCopy, OlderCopy };
struct RegisterPlan {
    bool Finished = false;  // Result is the answer: nothing is shown or changed
    int32_t Result = 0;
    InstallQuestion Question = InstallQuestion::None;  // asked before anything is changed
    bool CloseWinamp = false;                          // and retry the copy while it may hold the file
    bool ErrorBox = false;                             // when the copy fails
    bool StartWinamp = false;                          // after the copy, whether it worked or not
    bool Play = false;                                 // once the started Winamp's window is there
};
RegisterPlan PlanRegister(int32_t state, uint32_t flags);

// The question answered with anything but Yes.
inline int32_t DeclinedResult(int32_t state) { return -state; }
inline int32_t RegisterResult(int32_t state, bool copied) { return copied ? INST_DONE : -(state | INST_COPY_FAILED); }

// DllRegisterServer: a copy that failed is reported; no Winamp, nothing to
// do and a done copy answer 1.
inline int32_t RegisterServerResult(int32_t registerResult) {
    return registerResult < 0 && ((-registerResult) & INST_COPY_FAILED) ? registerResult : INST_DONE;
}

// What DllUnregisterPlugin does for a state and its flags.
struct UnregisterPlan {
    bool Finished = false;
    int32_t Result = 0;
    bool Notice = false;  // the uninstall notice before Winamp is closed
    bool CloseWinamp = false;
    bool ErrorBox = false;  // when every deletion attempt failed
    bool StartWinamp = false;
    bool Play = false;
};
UnregisterPlan PlanUnregister(int32_t state, uint32_t flags);

inline int32_t UnregisterResult(bool deleted) { return deleted ? INST_DONE : UNINST_FAILED; }

// The error box's text: the system's text for the error, or "Error N" when
// the system has none.
std::string ErrorBoxText(uint32_t error, const std::string& systemText);

}  // namespace kv
