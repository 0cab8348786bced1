// The simple pictures the icon tool can draw, at any size.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kvicon {

// Fills size x size pixels (0xAARRGGBB, top row first) with the named
// picture: "system" (a monitor), "player" (a play button) or "page" (a page
// file with its display). False for an
// unknown name.
bool DrawPicture(const std::string& name, int size, std::vector<uint32_t>* pixels);

}  // namespace kvicon
