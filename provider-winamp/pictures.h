// The pixel patterns of kvWinamp's eleven 1-bit pictures, and the expected
// drawn beat pictures. One definition for the asset generator and the tests.
// Lit pixels are white (palette index 1), the others black (index 0).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "provider-winamp/resource.h"

namespace kvw {

struct Raster {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;  // row-major from the top left, 0 or 1

    Raster() = default;
    Raster(int w, int h) : Width(w), Height(h), Pixels(static_cast<std::size_t>(w) * h, 0) {}
    bool At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x] != 0; }
    void Set(int x, int y, bool lit) { Pixels[static_cast<std::size_t>(y) * Width + x] = lit ? 1 : 0; }
    bool operator==(const Raster& o) const { return Width == o.Width && Height == o.Height && Pixels == o.Pixels; }
};

// ---- The beat picture's base ----

constexpr int BEAT_WIDTH = 160;
constexpr int BEAT_HEIGHT = 33;
constexpr int BEAT_CENTRE_ROW = BEAT_HEIGHT / 2;  // 16
constexpr int BEAT_RUN_BARS = 11;

struct BarColumns {
    int Begin, End;  // inclusive
};
// Bar k is k + 1 columns wide; right run from column 80 outwards, left run
// its mirror image from column 79.
constexpr BarColumns RIGHT_BARS[BEAT_RUN_BARS] = {{80, 80},   {82, 83},   {85, 87},   {89, 92},   {94, 98},  {100, 105},
                                                  {107, 113}, {115, 122}, {124, 132}, {134, 143}, {145, 155}};
constexpr BarColumns LEFT_BARS[BEAT_RUN_BARS] = {{79, 79}, {76, 77}, {72, 74}, {67, 70}, {61, 65}, {54, 59},
                                                 {46, 52}, {37, 44}, {27, 35}, {16, 25}, {4, 14}};
// Bar k covers rows 15 - k to 17 + k.
constexpr int BarTop(int k) { return BEAT_CENTRE_ROW - 1 - k; }
constexpr int BarBottom(int k) { return BEAT_CENTRE_ROW + 1 + k; }

inline Raster BeatBaseRaster() {
    Raster r(BEAT_WIDTH, BEAT_HEIGHT);
    for (const BarColumns* run : {RIGHT_BARS, LEFT_BARS}) {
        for (int k = 0; k < BEAT_RUN_BARS; ++k) {
            for (int x = run[k].Begin; x <= run[k].End; ++x) {
                r.Set(x, BEAT_CENTRE_ROW, true);
                if (k < BEAT_RUN_BARS - 1) {  // guide marks two rows off the bar, not on the outermost
                    r.Set(x, BarTop(k) - 2, true);
                    r.Set(x, BarBottom(k) + 2, true);
                }
            }
        }
    }
    for (int x : {1, 2, 3, 156, 157, 158}) {
        r.Set(x, 1, true);
        r.Set(x, 31, true);
    }
    for (int y = 3; y <= 29; y += 2) {
        r.Set(1, y, true);
        r.Set(158, y, true);
    }
    return r;
}

// The base with the innermost litBars bars of each run lit and the others
// dark (0 to 11).
inline Raster BeatPictureRaster(int litBars) {
    Raster r = BeatBaseRaster();
    for (const BarColumns* run : {RIGHT_BARS, LEFT_BARS})
        for (int k = 0; k < BEAT_RUN_BARS; ++k)
            for (int y = BarTop(k); y <= BarBottom(k); ++y)
                for (int x = run[k].Begin; x <= run[k].End; ++x)
                    r.Set(x, y, k < litBars);
    return r;
}

// ---- The small pictures, drawn as rows of '#' (lit) and '.' ----

struct PictureDef {
    uint16_t Id;
    const char* Name;  // file name of the generated asset
    int Width, Height;
    const char* const* Rows;  // Height rows of Width characters; null: all dark
};

namespace art {
constexpr const char* REPEAT[] = {
    "..#########...", ".#.........#..", ".#.........#..", ".#.........#..", ".#.......#####",
    ".#........###.", ".#.........#..", ".#............", "..#...........", "...#######....",
};
constexpr const char* REPEAT_LOOP[] = {
    "..#########...", ".#.........#..", ".#.........#..", ".#....#....#..", ".#.#####.#####",
    ".#....#...###.", ".#.........#..", ".#............", "..#...........", "...#######....",
};
constexpr const char* PLAY[] = {
    "..#.........", "..##........", "..###.......", "..####......", "..#####.....", "..######....", "..#######...",
    "..#######...", "..######....", "..#####.....", "..####......", "..###.......", "..##........", "..#.........",
};
constexpr const char* PAUSE[] = {
    "............", "..###..###..", "..###..###..", "..###..###..", "..###..###..", "..###..###..", "..###..###..",
    "..###..###..", "..###..###..", "..###..###..", "..###..###..", "..###..###..", "..###..###..", "............",
};
constexpr const char* STOP[] = {
    "............", "............", ".##########.", ".##########.", ".##########.", ".##########.", ".##########.",
    ".##########.", ".##########.", ".##########.", ".##########.", ".##########.", "............", "............",
};
constexpr const char* SHUFFLE[] = {
    "............#.", "###.......####", "...#.....#..#.", "....#...#.....", ".....#.#......", "......#.......",
    ".....#.#......", "....#...#.....", "...#.....#..#.", "###.......####", "............#.",
};
constexpr const char* STEREO[] = {
    ".............", ".####...####.", "#....#.#....#", "#....#.#....#", "#....#.#....#",
    "#....#.#....#", "#....#.#....#", ".####...####.", ".............",
};
constexpr const char* MONO[] = {
    ".............", "....#####....", "...#.....#...", "...#.....#...", "...#.....#...",
    "...#.....#...", "...#.....#...", "....#####....", ".............",
};
}  // namespace art

// The ten small pictures; IDB_BEAT_BASE is BeatBaseRaster().
constexpr PictureDef SMALL_PICTURES[] = {
    {IDB_REPEAT, "repeat", 14, 10, art::REPEAT},     {IDB_REPEAT_LOOP, "repeat_loop", 14, 10, art::REPEAT_LOOP},
    {IDB_REPEAT_OFF, "repeat_off", 14, 10, nullptr}, {IDB_PLAY, "play", 12, 14, art::PLAY},
    {IDB_PAUSE, "pause", 12, 14, art::PAUSE},        {IDB_STOP, "stop", 12, 14, art::STOP},
    {IDB_SHUFFLE, "shuffle", 14, 11, art::SHUFFLE},  {IDB_SHUFFLE_OFF, "shuffle_off", 14, 11, nullptr},
    {IDB_STEREO, "stereo", 13, 9, art::STEREO},      {IDB_MONO, "mono", 13, 9, art::MONO},
};
constexpr const char BEAT_BASE_NAME[] = "beat_base";

// The raster of any of the eleven pictures; an empty raster for another id.
// A row of the wrong length leaves the raster empty, so a bad drawing is
// caught by the generator and the tests alike.
inline Raster PictureRaster(uint16_t id) {
    if (id == IDB_BEAT_BASE) return BeatBaseRaster();
    for (const PictureDef& p : SMALL_PICTURES) {
        if (p.Id != id) continue;
        Raster r(p.Width, p.Height);
        if (p.Rows == nullptr) return r;
        for (int y = 0; y < p.Height; ++y) {
            const char* row = p.Rows[y];
            for (int x = 0; x < p.Width; ++x) {
                if (row[x] != '#' && row[x] != '.') return Raster();
                r.Set(x, y, row[x] == '#');
            }
            if (row[p.Width] != '\0') return Raster();
        }
        return r;
    }
    return Raster();
}

}  // namespace kvw
