// The reduction exactly as written out, for comparison: one channel at a
// time through a whole-picture work buffer, in single precision.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "page-thumbnail/core/picture.h"

namespace kvt_test {

// An index past the end of its line takes the line's last sample; Reach is
// the furthest index that the unclamped formulas name.
struct Reference {
    // Line only ever raises it, so it holds the furthest index over both passes of every call on
    // this object, noted before the clamp.
    int64_t Reach = 0;

    // Adds up the samples under count windows, each k long, with partly covered ends weighted by
    // their share. With k = 2.5 the first window is s0 + s1 + 0.5·s2, the second 0.5·s2 + s3 + s4.
    // The sums are not divided by k, and v must not be empty.
    std::vector<float> Line(const std::vector<float>& v, int32_t count, float k) {
        std::vector<float> out(static_cast<size_t>(count));
        const int64_t n = static_cast<int64_t>(v.size());
        const auto at = [&](int64_t i) {
            Reach = std::max(Reach, i);
            return v[static_cast<size_t>(std::min(i, n - 1))];
        };
        float a = 0.0f;
        float b = k;
        for (int32_t j = 0; j < count; ++j) {
            const int32_t i0 = static_cast<int32_t>(a);
            float sum = (1.0f - (a - static_cast<float>(i0))) * at(i0);
            const float rest = b - static_cast<float>(i0 + 1);
            // With k below 1 a window can end inside its first sample: for k = 0.5, rest is -0.5
            // and whole 0, so f = -0.5 takes back half of the s0 already added.
            const int32_t whole = rest < 1.0f ? 0 : static_cast<int32_t>(rest);
            for (int32_t t = 1; t <= whole; ++t)
                sum = sum + at(i0 + t);
            const float f = rest - static_cast<float>(whole);
            // A window that ends on a sample boundary must not name the next index, or Reach would
            // grow for a sample of weight zero.
            const float last = f > 0.0f ? at(i0 + whole + 1) : at(i0 + whole);
            out[static_cast<size_t>(j)] = last * f + sum;
            // Both ends are accumulated in float; computing them as j * k would round differently.
            a += k;
            b += k;
        }
        return out;
    }

    std::vector<uint8_t> Resample(const kvt::Picture& src, kvt::Size to, size_t stride) {
        const int32_t rows = std::abs(src.Height);
        const int32_t c = src.BitCount / 8;
        const float xs = static_cast<float>(src.Width) / static_cast<float>(to.Width);
        const float ys = static_cast<float>(rows) / static_cast<float>(to.Height);
        const float area = xs * ys;
        std::vector<uint8_t> out(stride * static_cast<size_t>(to.Height), 0);
        // Rows are taken in stored order, so a top-down or bottom-up picture keeps its
        // orientation.
        for (int32_t ch = 0; ch < c; ++ch) {
            std::vector<float> work;  // rows × to.Width
            for (int32_t r = 0; r < rows; ++r) {
                std::vector<float> v;
                for (int32_t i = 0; i < src.Width; ++i)
                    v.push_back(src.Bits[r * src.Stride + i * c + ch]);
                const std::vector<float> line = Line(v, to.Width, xs);
                work.insert(work.end(), line.begin(), line.end());
            }
            for (int32_t x = 0; x < to.Width; ++x) {
                std::vector<float> v;
                for (int32_t r = 0; r < rows; ++r)
                    v.push_back(work[static_cast<size_t>(r) * to.Width + x]);
                const std::vector<float> line = Line(v, to.Height, ys);
                for (int32_t y = 0; y < to.Height; ++y) {
                    // Neither pass has divided yet, so the whole window area is taken out here,
                    // once.
                    const float value = line[static_cast<size_t>(y)] / area;
                    out[y * stride + x * c + ch] =
                        value > 0.0f ? static_cast<uint8_t>(std::min(value, 255.0f)) : uint8_t{0};
                }
            }
        }
        return out;
    }
};

}  // namespace kvt_test
