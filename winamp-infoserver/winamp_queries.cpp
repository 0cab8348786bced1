// The Winamp queries of TWinAMPCtrl: every one asks Winamp anew through
// SendIPC, and texts are copied out of Winamp's memory at once.
#include "winamp-infoserver/values.h"
#include "winamp-infoserver/winamp_api.h"
#include "winamp-infoserver/winamp_ctrl.h"

namespace kv {

// Without a window the answer is 0, which callers read as not playing, an empty list or no
// address. The arguments cross over: data travels in wParam and the request id in lParam.
// SendMessageA returns only once the window has handled the message.
intptr_t TWinAMPCtrl::SendIPC(int32_t id, intptr_t data) {
    if (WinampWnd == nullptr) return 0;
    return SendMessageA(WinampWnd, winamp::WM_REQUEST, static_cast<WPARAM>(data), static_cast<LPARAM>(id));
}

int32_t TWinAMPCtrl::GetPlayState() { return static_cast<int32_t>(SendIPC(winamp::REQ_PLAY_STATE, 0)); }
bool TWinAMPCtrl::IsPlaying() { return GetPlayState() == 1; }
bool TWinAMPCtrl::IsPaused() { return GetPlayState() == 3; }

uint32_t TWinAMPCtrl::GetVolumePercent() {
    return VolumePercent(static_cast<int32_t>(SendIPC(winamp::REQ_SET_VOLUME, winamp::VOLUME_QUERY)));
}

// Shuffle counts as on for exactly 1, repeat for any nonzero answer.
bool TWinAMPCtrl::GetShuffle() { return SendIPC(winamp::REQ_SHUFFLE, 0) == 1; }
bool TWinAMPCtrl::GetRepeat() { return SendIPC(winamp::REQ_REPEAT, 0) != 0; }
int32_t TWinAMPCtrl::GetPlaylistLength() { return static_cast<int32_t>(SendIPC(winamp::REQ_LIST_LENGTH, 0)); }
int32_t TWinAMPCtrl::GetPlaylistPos() { return static_cast<int32_t>(SendIPC(winamp::REQ_LIST_POSITION, 0)); }

// The index is checked against a length read just before, so -1 or a position past the end gives
// an empty text without asking for the entry. The answer is an address that is read directly as a
// C string, so this code must run inside Winamp's own process.
std::string TWinAMPCtrl::PlaylistText(int32_t index, int32_t request) {
    const int32_t length = GetPlaylistLength();
    if (index < 0 || index >= length) return std::string();
    const intptr_t address = SendIPC(request, index);
    if (address == 0) return std::string();
    return std::string(reinterpret_cast<const char*>(address));
}

std::string TWinAMPCtrl::GetPlaylistTitle(int32_t index) { return PlaylistText(index, winamp::REQ_ENTRY_TITLE); }
std::string TWinAMPCtrl::GetPlaylistFile(int32_t index) { return PlaylistText(index, winamp::REQ_ENTRY_FILE); }
std::string TWinAMPCtrl::GetCurrentTitle() { return GetPlaylistTitle(GetPlaylistPos()); }
std::string TWinAMPCtrl::GetCurrentFile() { return GetPlaylistFile(GetPlaylistPos()); }

// The data value selects what the one time request returns: 1 here for the length, 0 below for the
// position.
int32_t TWinAMPCtrl::GetTrackLength() {
    return TrackLengthSeconds(static_cast<int32_t>(SendIPC(winamp::REQ_OUTPUT_TIME, 1)));
}

int32_t TWinAMPCtrl::GetPositionSeconds() {
    return PositionSeconds(static_cast<int32_t>(SendIPC(winamp::REQ_OUTPUT_TIME, 0)));
}

std::string TWinAMPCtrl::GetFileTag(const char* fieldName) {
    // This copy must live until SendIPC returns, because the request holds only pointers to it and
    // to the buffer.
    const std::string file = GetCurrentFile();
    if (file.empty()) return std::string();
    char buffer[winamp::FILE_TAG_BUFFER] = {};  // zero-filled: unwritten bytes read as the end
    // The size passed is one less than the array, which keeps the last byte zero as a terminator.
    winamp::FileTagRequest request = {file.c_str(), fieldName, buffer, winamp::FILE_TAG_BUFFER - 1};
    if (SendIPC(winamp::REQ_FILE_TAG, reinterpret_cast<intptr_t>(&request)) == 0) return std::string();
    return TagBufferText(buffer, winamp::FILE_TAG_BUFFER - 1);
}

std::string TWinAMPCtrl::GetTitle() {
    std::string title = GetFileTag("TITLE");
    return title.empty() ? GetCurrentTitle() : title;
}

std::string TWinAMPCtrl::GetArtist() { return GetFileTag("ARTIST"); }

// With no album tag, a current entry that begins with http gives its address as the album; other
// files give an empty text.
std::string TWinAMPCtrl::GetAlbum() {
    std::string album = GetFileTag("ALBUM");
    if (!album.empty()) return album;
    std::string file = GetCurrentFile();
    return BeginsWithHttp(file) ? file : std::string();
}

}  // namespace kv
