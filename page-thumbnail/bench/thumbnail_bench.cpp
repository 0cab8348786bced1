// Cost of one page thumbnail, beside the bare cost of reading the page file
// and making its pixel buffer, and the reduction beside OpenCV's INTER_AREA
// resize (single-threaded) on the same sizes; peak heap per case.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "page-thumbnail/core/page_file.h"
#include "page-thumbnail/core/picture.h"
#include "page-thumbnail/tests/page_fixture.h"

// Heap accounting: every allocation of the process goes through these while
// the benchmark runs; g_live and g_peak count usable bytes.
extern "C" {
// These are glibc's own allocator entry points. The replacements below must go through them,
// because calling malloc or free by its plain name from inside a replacement would call the
// replacement again without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}
namespace {
// Both counters are constant-initialised, so they are already valid for allocations made while
// other static objects are being constructed.
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};
// Adds (sign 1) or takes away (sign -1) one block. The size is the block's usable size, which is
// the same when it is allocated and when it is freed, so the two cancel out: a request for 100
// bytes that yields 104 usable ones counts as 104 both times.
void Count(void* p, int sign) {
    if (p == nullptr) return;
    const int64_t now = g_live += sign * static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = g_peak.load();
    // Raises the peak without a lock. A failed exchange reloads peak with the value another thread
    // stored, and the loop ends once that value is at least now, so a higher peak is never
    // overwritten by a lower one.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}
}  // namespace
extern "C" {
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    Count(p, 1);
    return p;
}
void* calloc(size_t n, size_t m) {
    void* p = __libc_calloc(n, m);
    Count(p, 1);
    return p;
}
void* realloc(void* old, size_t n) {
    // The old block has to be measured before the call, since afterwards it may be gone.
    if (old != nullptr) Count(old, -1);
    void* p = __libc_realloc(old, n);
    // Three outcomes: on success the new block is counted; on failure with n not 0 the old block
    // is still alive and is counted again; with n 0 and a null result the old block was freed and
    // nothing is added back.
    Count(p != nullptr ? p : (n != 0 ? old : nullptr), 1);
    return p;
}
void free(void* p) {
    // Counted first, because the block's size may not be read once it is freed. A null pointer
    // passes through both calls without effect.
    Count(p, -1);
    __libc_free(p);
}
int posix_memalign(void** out, size_t align, size_t n) {
    void* p = __libc_memalign(align, n);
    // The error is the return value, as posix_memalign requires, and *out stays untouched on
    // failure.
    if (p == nullptr) return 12;  // ENOMEM
    Count(p, 1);
    *out = p;
    return 0;
}
void* aligned_alloc(size_t align, size_t n) {
    void* p = __libc_memalign(align, n);
    Count(p, 1);
    return p;
}
void* memalign(size_t align, size_t n) {
    void* p = __libc_memalign(align, n);
    Count(p, 1);
    return p;
}
}

namespace {

// Peak heap above the start while body runs once.
template <class Body>
int64_t PeakOf(Body&& body) {
    // The peak is reset to what is live now, so the result is never negative and blocks made
    // before the call are left out. Allocations by other threads during body would be counted too.
    const int64_t start = g_live.load();
    g_peak = start;
    body();
    return g_peak.load() - start;
}

struct Case {
    int32_t Width, Height;
    uint16_t Bits;
    int32_t Side;  // requested thumbnail size
    // Also the key that joins a case to its timings: "128x64x24 into 96" is looked up later as
    // "bare/128x64x24 into 96". Two cases with equal names would share one entry.
    std::string Name() const {
        return std::to_string(Width) + "x" + std::to_string(Height) + "x" + std::to_string(Bits) + " into " +
               std::to_string(Side);
    }
};

std::vector<uint8_t> MakePageFile(const Case& c) {
    kvt_test::PageSpec spec;
    spec.Version = 202;
    spec.PageDataSize = 256;
    spec.Bmp = kvt_test::BmpSpec();
    spec.Bmp->Width = c.Width;
    spec.Bmp->Height = c.Height;
    spec.Bmp->Bits = c.Bits;
    // A picture with edges and noise, like a drawn page.
    std::vector<uint8_t> px(kvt_test::NaturalBytes(*spec.Bmp));
    // The fixed seed gives the same bytes on each run, so timings of different runs compare like
    // with like.
    std::mt19937 rng(42);
    const size_t stride = kvt_test::TestStride(c.Width, c.Bits);
    for (int32_t y = 0; y < c.Height; ++y) {
        for (size_t i = 0; i < stride; ++i) {
            // Blocks of 24 bytes by 16 rows, every third one dark and shifted by one block per
            // band. In rows 0 to 15 bytes 0 to 23 are dark and 24 to 71 light; in rows 16 to 31
            // bytes 48 to 71 are dark. Dark bytes run from 20 to 51 and light ones from 200 to
            // 231, so the noise never overflows a byte.
            const bool dark = ((i / 24) + static_cast<size_t>(y / 16)) % 3 == 0;
            px[static_cast<size_t>(y) * stride + i] = static_cast<uint8_t>((dark ? 20 : 200) + (rng() & 31));
        }
    }
    spec.Bmp->Pixels = std::move(px);
    return kvt_test::WritePage(spec);
}

kvt::Picture Load(const std::vector<uint8_t>& file, kvt::PageData* page) {
    kvt::MemorySource src(file.data(), file.size());
    kvt::MemoryPicture store;
    kvt::LoadPage(src, page, store);
    return std::move(store.Image);
}

// FitTo's plan from an untouched source: each step into a new picture.
// *lastFrom, when given, receives a copy of the last step's source.
kvt::Picture Reduce(const kvt::PictureView& source, kvt::Size box, kvt::Picture* lastFrom = nullptr) {
    // view shows either the caller's source or current, so current has to live as long as view is
    // read. If no step is taken, the returned picture is empty.
    kvt::Picture current;
    kvt::PictureView view = source;
    kvt::FitTo({source.Width, std::abs(source.Height)}, box, [&](kvt::Size to) {
        if (!kvt::ScaleApplies(view, to)) return false;
        // Overwritten at each step, so after the last one it holds that step's input. The copy
        // allocates, which is why the measured calls leave lastFrom out.
        if (lastFrom != nullptr) {
            lastFrom->Width = view.Width;
            lastFrom->Height = view.Height;
            lastFrom->BitCount = view.BitCount;
            lastFrom->Stride = view.Stride;
            lastFrom->Bits.assign(view.Bits, view.Bits + view.Stride * std::abs(view.Height));
        }
        // The step writes into a separate picture because view may still be reading current. Only
        // when the step has succeeded does next replace current and view move on to it; a failed
        // step leaves both as they were.
        kvt::Picture next;
        size_t bytes;
        kvt::ReducedLayout(view, to, &next.Height, &next.Stride, &bytes);
        next.Bits.resize(bytes);
        if (!kvt::BoxResample(view, to, next.Bits.data(), next.Stride)) return false;
        next.Width = to.Width;
        next.BitCount = view.BitCount;
        current = std::move(next);
        view = current.View();
        return true;
    });
    return current;
}

struct Row {
    Case C;
    kvt::Size Target;
    bool Reduced;
    double Bare = 0, Thumb = 0, Ours = 0, OpenCv = 0;  // us per thumbnail
    int64_t PeakThumb = 0, PeakBare = 0, PeakReduce = 0, Work = 0, PeakOpenCv = 0;
    int64_t OneChannel = 0;
};

class Collect : public benchmark::ConsoleReporter {
public:
    explicit Collect(std::map<std::string, double>* times) : times_(times) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        // Keeps the last time reported under each name, in the unit its benchmark was registered
        // with, then lets the base class print as usual.
        for (const Run& r : runs)
            (*times_)[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::map<std::string, double>* times_;
};

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    std::vector<Case> cases;
    // Ten cases per bit depth: four small sizes at two thumbnail sides, and two large sizes at
    // one.
    for (uint16_t bits : {24, 32}) {
        for (const kvt::Size s : {kvt::Size{128, 64}, kvt::Size{240, 128}, kvt::Size{320, 240}, kvt::Size{800, 480}}) {
            for (int32_t side : {96, 256})
                cases.push_back({s.Width, s.Height, bits, side});
        }
        cases.push_back({4000, 3000, bits, 256});
        cases.push_back({8000, 8000, bits, 256});
    }

    std::vector<Row> rows;
    std::vector<std::vector<uint8_t>> files;
    // The benchmarks registered below keep references to elements of files and run only after this
    // loop. Reserving room for all cases keeps push_back from moving those elements.
    files.reserve(cases.size());
    for (const Case& c : cases) {
        files.push_back(MakePageFile(c));
        const std::vector<uint8_t>& file = files.back();
        Row row{c, {}, false};
        kvt::PageData page;
        kvt::Picture source = Load(file, &page);
        kvt::Size box;
        kvt::ThumbnailBox({c.Side, c.Side}, {c.Width, c.Height}, &box);
        row.Target = kvt::FitTarget({c.Width, c.Height}, box);
        row.Reduced = row.Target != kvt::Size{c.Width, c.Height};
        // Tinted once, ahead of the reductions, so neither the reduce nor the opencv figures
        // include this call.
        kvt::ApplyDisplayColour(source.View(), kvt::TintColour(page.DisplayColour));
        const kvt::Picture reduced = Reduce(source.View(), box);

        // Peaks, each from one run.
        row.PeakBare = PeakOf([&] {
            kvt::PageData p;
            benchmark::DoNotOptimize(Load(file, &p));
        });
        row.PeakThumb = PeakOf([&] {
            kvt::PageData p;
            kvt::Picture picture = Load(file, &p);
            kvt::Picture framed;
            kvt::MakeThumbnail(p, &picture, {c.Side, c.Side}, 0x00FFFFFF, &framed);
        });
        if (row.Reduced) {
            row.PeakReduce = PeakOf([&] { benchmark::DoNotOptimize(Reduce(source.View(), box)); });
            // The final step's work memory alone: its output is made beforehand.
            kvt::Picture last = reduced;
            kvt::Picture src;
            Reduce(source.View(), box, &src);
            // Source and output both exist before the measurement starts, so the peak is only what
            // BoxResample allocates for itself.
            row.Work = PeakOf([&] { kvt::BoxResample(src.View(), row.Target, last.Bits.data(), last.Stride); });
            // Four bytes for each target column in each source row, for comparison with Work: 480
            // rows and a target 256 wide give 491520 bytes, or 480 KiB.
            row.OneChannel = int64_t{std::abs(src.Height)} * row.Target.Width * 4;
            // The Mat only wraps the picture's bytes and does not own them. OpenCV starts from the
            // full source and resizes in one call; its output is made inside the measured body and
            // so counts towards its peak.
            cv::Mat in(c.Height, c.Width, c.Bits == 24 ? CV_8UC3 : CV_8UC4, source.Bits.data(), source.Stride);
            row.PeakOpenCv = PeakOf([&] {
                cv::Mat out;
                cv::resize(in, out, cv::Size(row.Target.Width, row.Target.Height), 0, 0, cv::INTER_AREA);
            });
        }
        rows.push_back(row);

        const std::string name = c.Name();
        benchmark::RegisterBenchmark(("bare/" + name).c_str(), [&file](benchmark::State& st) {
            for (auto _ : st) {
                kvt::PageData p;
                benchmark::DoNotOptimize(Load(file, &p));
            }
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("thumb/" + name).c_str(), [&file, c](benchmark::State& st) {
            for (auto _ : st) {
                kvt::PageData p;
                kvt::Picture picture = Load(file, &p);
                kvt::Picture framed;
                kvt::MakeThumbnail(p, &picture, {c.Side, c.Side}, 0x00FFFFFF, &framed);
                benchmark::DoNotOptimize(framed.Bits.data());
            }
        })->Unit(benchmark::kMicrosecond);
        if (!row.Reduced) continue;
        // Empties source, so each use of source has to come before this line. The two lambdas
        // share ownership, which keeps the pixels alive after this pass of the loop ends.
        auto shared = std::make_shared<kvt::Picture>(std::move(source));
        benchmark::RegisterBenchmark(("reduce/" + name).c_str(), [shared, box](benchmark::State& st) {
            for (auto _ : st)
                benchmark::DoNotOptimize(Reduce(shared->View(), box));
        })->Unit(benchmark::kMicrosecond);
        const kvt::Size target = row.Target;
        benchmark::RegisterBenchmark(("opencv/" + name).c_str(), [shared, target, c](benchmark::State& st) {
            cv::Mat in(c.Height, c.Width, c.Bits == 24 ? CV_8UC3 : CV_8UC4, shared->Bits.data(), shared->Stride);
            // Declared outside the timed loop: after the first resize the buffer already has the
            // right size and type and is reused, whereas Reduce allocates its pictures in each
            // iteration.
            cv::Mat out;
            for (auto _ : st) {
                cv::resize(in, out, cv::Size(target.Width, target.Height), 0, 0, cv::INTER_AREA);
                benchmark::DoNotOptimize(out.data);
            }
        })->Unit(benchmark::kMicrosecond);
    }

    std::map<std::string, double> times;
    Collect reporter(&times);
    // Nothing registered above runs until here, and times is filled through the reporter, so the
    // table has to come after this call.
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto us = [](double v) { return v; };  // the runs report microseconds
    const auto kib = [](int64_t bytes) { return static_cast<double>(bytes) / 1024.0; };
    std::printf(
        "\nPer thumbnail (us), OpenCV single-threaded; peaks are heap KiB above the start, the page file's bytes "
        "not counted.\n");
    std::printf("%-22s %-9s %9s %9s %6s %9s %9s %6s %10s %10s %9s %10s %10s\n", "case", "target", "bare", "thumb",
                "x bare", "reduce", "opencv", "x cv", "peak bare", "peak thumb", "work", "1 channel", "peak cv");
    for (Row& r : rows) {
        const std::string name = r.C.Name();
        // A name that did not run, for example because a filter left it out, reads as 0.
        r.Bare = times["bare/" + name];
        r.Thumb = times["thumb/" + name];
        const std::string target = std::to_string(r.Target.Width) + "x" + std::to_string(r.Target.Height);
        if (r.Reduced) {
            r.Ours = times["reduce/" + name];
            r.OpenCv = times["opencv/" + name];
            // A ratio under "x cv" below 1 means Reduce was faster than OpenCV. The column widths
            // here, in the header and in the other branch have to stay the same.
            std::printf("%-22s %-9s %9.1f %9.1f %6.2f %9.1f %9.1f %6.2f %10.0f %10.0f %9.1f %10.0f %10.0f\n",
                        name.c_str(), target.c_str(), us(r.Bare), us(r.Thumb), r.Thumb / r.Bare, us(r.Ours),
                        us(r.OpenCv), r.Ours / r.OpenCv, kib(r.PeakBare), kib(r.PeakThumb), kib(r.Work),
                        kib(r.OneChannel), kib(r.PeakOpenCv));
        } else {
            std::printf("%-22s %-9s %9.1f %9.1f %6.2f %9s %9s %6s %10.0f %10.0f %9s %10s %10s\n", name.c_str(),
                        "(none)", us(r.Bare), us(r.Thumb), r.Thumb / r.Bare, "-", "-", "-", kib(r.PeakBare),
                        kib(r.PeakThumb), "-", "-", "-");
        }
    }
    return 0;
}
