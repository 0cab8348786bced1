// The class id of the page thumbnail handler.
#pragma once
#include <guiddef.h>

namespace kvthumb {

// {31DE1022-EEB7-44CC-B9BF-5CB7770764C2}
inline constexpr CLSID CLSID_LCDPageThumbHandler = {
    0x31de1022, 0xeeb7, 0x44cc, {0xb9, 0xbf, 0x5c, 0xb7, 0x77, 0x07, 0x64, 0xc2}};

}  // namespace kvthumb
