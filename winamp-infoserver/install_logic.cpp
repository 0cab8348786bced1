/*
 * Decides what installing or removing the plug-in involves, without touching the system. Findings
 * are reduced to a state bit mask by InstallStateOf, and the two planners turn that mask and the
 * caller's flags into a list of steps or a finished answer.
 */
#include "winamp-infoserver/install_logic.h"

namespace kv {

// Each word packs two numbers, the more significant in the upper half: 0x00020005 gives 2 and 5.
FileVersionNumbers VersionFromFixed(uint32_t fileVersionMS, uint32_t fileVersionLS) {
    FileVersionNumbers v;
    v.Major = static_cast<int32_t>(fileVersionMS >> 16);
    v.Minor = static_cast<int32_t>(fileVersionMS & 0xFFFF);
    v.Release = static_cast<int32_t>(fileVersionLS >> 16);
    v.Build = static_cast<int32_t>(fileVersionLS & 0xFFFF);
    return v;
}

int CompareVersions(const FileVersionNumbers& a, const FileVersionNumbers& b) {
    const int32_t pairs[4][2] = {{a.Major, b.Major}, {a.Minor, b.Minor}, {a.Release, b.Release}, {a.Build, b.Build}};
    for (const auto& p : pairs)
        if (p[0] != p[1]) return p[0] < p[1] ? -1 : 1;
    return 0;
}

// At most one of the four installation bits is set. Equal versions and versions that could not be
// read both leave them 0, which PlanRegister treats as nothing to do.
int32_t InstallStateOf(const InstallFindings& f) {
    int32_t state = 0;
    if (!f.WinampProgram)
        state = INST_NO_WINAMP;
    else if (!f.CopyPresent)
        state = INST_NOT_INSTALLED;
    else if (f.VersionsRead) {
        const int order = CompareVersions(f.Installed, f.Own);
        if (order < 0) state = INST_OLDER_INSTALLED;
        if (order > 0) state = INST_NEWER_INSTALLED;
    }
    if (f.WinampWindow) {
        state |= INST_WINAMP_RUNNING;
        if (f.PlayState == WINAMP_PLAYING) state |= INST_WINAMP_PLAYING;
    }
    return state;
}

// For example, state 0x24 (not installed, running) with INSTF_SILENT asks nothing, closes Winamp,
// starts it again and does not press play.
RegisterPlan PlanRegister(int32_t state, uint32_t flags) {
    RegisterPlan plan;
    if (flags & INSTF_QUERY) {
        plan.Finished = true;
        plan.Result = state;
    } else if (state & INST_NO_WINAMP) {
        plan.Finished = true;
        // Refusals are negated states: 0x22 becomes -34.
        plan.Result = -state;
    } else if (!(state & (INST_NOT_INSTALLED | INST_OLDER_INSTALLED))) {
        plan.Finished = true;  // equal, newer, or no comparison: left alone
        plan.Result = INST_DONE;
    }
    if (plan.Finished) return plan;
    const bool running = (state & INST_WINAMP_RUNNING) != 0;
    const bool playing = (state & INST_WINAMP_PLAYING) != 0;
    if (!(flags & INSTF_SILENT))
        plan.Question = (state & INST_OLDER_INSTALLED) ? InstallQuestion::OlderCopy : InstallQuestion::MissingCopy;
    plan.CloseWinamp = running;
    plan.ErrorBox = !(flags & INSTF_NO_ERROR_BOX);
    // INSTF_NO_RESTART wins over INSTF_START_WINAMP when both are given.
    plan.StartWinamp = !(flags & INSTF_NO_RESTART) && (running || (flags & INSTF_START_WINAMP));
    plan.Play = plan.StartWinamp && (playing || (flags & INSTF_PLAY));
    return plan;
}

UnregisterPlan PlanUnregister(int32_t state, uint32_t flags) {
    UnregisterPlan plan;
    if (flags & INSTF_QUERY) {
        plan.Finished = true;
        plan.Result = state;
        return plan;
    }
    if (state & (INST_NO_WINAMP | INST_NOT_INSTALLED)) {
        plan.Finished = true;
        plan.Result = INST_DONE;
        return plan;
    }
    const bool running = (state & INST_WINAMP_RUNNING) != 0;
    plan.Notice = running && !(flags & INSTF_SILENT);
    plan.CloseWinamp = running;
    plan.ErrorBox = !(flags & INSTF_NO_ERROR_BOX);
    // Removal only restores a Winamp that it closed; the start and play flags have no effect here.
    plan.StartWinamp = running && !(flags & INSTF_NO_RESTART);
    plan.Play = plan.StartWinamp && (state & INST_WINAMP_PLAYING);
    return plan;
}

std::string ErrorBoxText(uint32_t error, const std::string& systemText) {
    if (!systemText.empty()) return systemText;
    return "Error " + std::to_string(error);
}

}  // namespace kv
