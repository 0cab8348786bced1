#include "tools/icons/pictures.h"

namespace kvicon {
namespace {

constexpr uint32_t CLEAR = 0x00000000;

bool In(double u, double v, double u0, double v0, double u1, double v1) {
    return u >= u0 && u < u1 && v >= v0 && v < v1;
}

// u, v: the pixel's centre in 0..1, v downwards.
uint32_t Monitor(double u, double v) {
    if (In(u, v, 0.15, 0.18, 0.85, 0.29)) return 0xFF90C0F0;  // title bar
    if (In(u, v, 0.15, 0.29, 0.85, 0.64)) return 0xFF2060C0;  // screen
    if (In(u, v, 0.06, 0.10, 0.94, 0.72)) return 0xFF303030;  // frame
    if (In(u, v, 0.42, 0.72, 0.58, 0.84)) return 0xFF707070;  // neck
    if (In(u, v, 0.25, 0.84, 0.75, 0.93)) return 0xFF707070;  // foot
    return CLEAR;
}

uint32_t PlayButton(double u, double v) {
    const double du = u - 0.5, dv = v - 0.5;
    if (du * du + dv * dv > 0.47 * 0.47) return CLEAR;
    // Triangle (0.36, 0.26), (0.36, 0.74), (0.76, 0.5).
    const double half = 0.24 * (0.76 - u) / 0.40;
    if (u >= 0.36 && u <= 0.76 && dv >= -half && dv <= half) return 0xFFF08020;
    return 0xFF203040;
}

// A sheet with a folded corner showing a small display page.
uint32_t PageFile(double u, double v) {
    if (u < 0.18 || u >= 0.82 || v < 0.06 || v >= 0.94) return CLEAR;
    const double fold = (u - 0.60) - (v - 0.06);  // the corner beyond the fold line is cut off
    if (u >= 0.60 && v < 0.28) {
        if (fold > 0) return CLEAR;
        return 0xFFB0B0B0;  // the folded flap
    }
    if (In(u, v, 0.26, 0.40, 0.74, 0.74)) {
        if (In(u, v, 0.32, 0.47, 0.62, 0.53) || In(u, v, 0.32, 0.61, 0.54, 0.67)) return 0xFFE0F0FF;  // text lines
        return 0xFF3E3ED0;                                                                            // the display
    }
    if (u < 0.22 || u >= 0.78 || v < 0.10 || v >= 0.90) return 0xFF404040;  // outline
    return 0xFFFFFFFF;
}

}  // namespace

bool DrawPicture(const std::string& name, int size, std::vector<uint32_t>* pixels) {
    uint32_t (*draw)(double, double) = nullptr;
    if (name == "system") draw = Monitor;
    if (name == "player") draw = PlayButton;
    if (name == "page") draw = PageFile;
    if (draw == nullptr || size < 1) return false;
    pixels->assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), CLEAR);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            (*pixels)[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)] =
                draw((x + 0.5) / size, (y + 0.5) / size);
    return true;
}

}  // namespace kvicon
