// The page thumbnail handler of the built kvShellExt.dll, created through its
// DllGetClassObject as the shell does: both ways of asking for a thumbnail,
// the pixels of the returned bitmap against the portable core's result, the
// failures with their debugger texts, and who owns which bitmap.
#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>
#include <propsys.h>
#include <shlwapi.h>
#include <shobjidl.h>
#include <thumbcache.h>

#include <string>
#include <vector>

#include "common/com/com_ptr.h"
#include "common/handle.h"
#include "page-thumbnail/core/page_file.h"
#include "page-thumbnail/core/picture.h"
#include "page-thumbnail/tests/page_fixture.h"
#include "page-thumbnail/thumb_clsid.h"
#include "testkit/import_hook.h"
#include "testkit/testutil.h"

namespace {

using kv::ComPtr;
using kvt_test::BmpSpec;
using kvt_test::PageSpec;
using Texts = std::vector<std::string>;

// What the library writes to the debugger and which bitmaps it frames.
Texts g_texts;
// Handles in the order the library asked for them. They are only noted, not owned: the tests later
// ask GetObjectType whether each one still exists, and a deleted one answers 0.
std::vector<HBITMAP> g_framed;
bool g_noBitmaps = false;  // the platform cannot make a bitmap
bool g_noMemory = false;   // the library's allocations fail
// The library's real malloc. It is set once the hook is in place and before Library::Get first
// returns, so it is ready for the first call a test makes into the library.
void* (*g_malloc)(size_t) = nullptr;

// Takes the place of the debugger call and passes nothing on. A null text is kept as an empty one,
// because a std::string cannot be built from null.
void WINAPI RecordText(LPCSTR text) { g_texts.push_back(text != nullptr ? text : ""); }
// The hook sits in the library's imports, so the call below reaches the real GDI function and not
// this one again. A refused bitmap is not recorded, which lets the tests count the successful
// requests in g_framed.
HBITMAP WINAPI RecordBitmap(HDC dc, int width, int height) {
    if (g_noBitmaps) return nullptr;
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    g_framed.push_back(bitmap);
    return bitmap;
}

// Looks at the flag on every call, so a test can make a single library call run out of memory. The
// test program's own allocations do not pass through here and keep working meanwhile.
void* FailingMalloc(size_t n) { return g_noMemory ? nullptr : g_malloc(n); }

// The library, loaded once, with its debugger output and framed bitmaps watched.
struct Library {
    // Members are set up in the order they are declared, not as listed here: Module has to come
    // first because the hooks and exports are looked up in it. Destruction runs backwards, so the
    // hooks go while the module is still loaded.
    Library()
        : Module(LoadLibraryA(kvtest::DistPath("kvShellExt.dll").c_str())),
          Text(Module.get(), "KERNEL32.dll", "OutputDebugStringA", reinterpret_cast<const void*>(&RecordText)),
          Bitmap(Module.get(), "GDI32.dll", "CreateCompatibleBitmap", reinterpret_cast<const void*>(&RecordBitmap)),
          Malloc(Module.get(), "msvcrt.dll", "malloc", reinterpret_cast<const void*>(&FailingMalloc)),
          GetClassObject(kvtest::ExportOf<decltype(GetClassObject)>(Module.get(), "DllGetClassObject")),
          CanUnloadNow(kvtest::ExportOf<decltype(CanUnloadNow)>(Module.get(), "DllCanUnloadNow")) {
        g_malloc = reinterpret_cast<void* (*)(size_t)>(Malloc.Original());
    }
    // The library is loaded by the first call and stays until the process ends, so its hooks and
    // its lock count are shared by all tests. That is why SetUp clears the recorded state and
    // checks the count.
    static Library& Get() {
        static Library library;
        return library;
    }
    kv::UniqueModule Module;
    kvtest::ImportHook Text;
    kvtest::ImportHook Bitmap;
    kvtest::ImportHook Malloc;
    HRESULT(WINAPI* GetClassObject)(REFCLSID, REFIID, void**);
    HRESULT(WINAPI* CanUnloadNow)();
};

// Goes through the class factory and returns an empty pointer if either step fails, so callers
// test the result or the next query. The factory is released on return and leaves the handler as
// the only object the caller holds.
template <class I>
ComPtr<I> NewHandler() {
    ComPtr<IClassFactory> factory;
    ComPtr<I> handler;
    if (Library::Get().GetClassObject(kvthumb::CLSID_LCDPageThumbHandler, __uuidof(IClassFactory),
                                      factory.put_void()) == S_OK)
        factory->CreateInstance(nullptr, __uuidof(I), handler.put_void());
    return handler;
}

// SHCreateMemStream copies the bytes, so the vector may go away before the stream does. Attach
// takes over the one reference it returns; adding another would leak the stream.
ComPtr<IStream> MemoryStream(const std::vector<uint8_t>& bytes) {
    return ComPtr<IStream>::Attach(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
}

// A page file in the temporary folder, deleted with the object.
class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t>& bytes) {
        wchar_t dir[MAX_PATH] = {};
        wchar_t name[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, dir);
        // With 0 as its number the function picks an unused name and creates an empty file under
        // it, hence CREATE_ALWAYS below, which opens a file that already exists.
        GetTempFileNameW(dir, L"lcd", 0, name);
        path_ = name;
        // Opened without sharing, so the handle must be closed before the handler can read the
        // file. It closes at the end of this constructor.
        kv::UniqueFile file(
            CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    ~TempFile() { DeleteFileW(path_.c_str()); }
    // A copy would delete the same file a second time, perhaps while the other object's test still
    // reads it.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const wchar_t* Path() const { return path_.c_str(); }

private:
    std::wstring path_;
};

// The folder is missing, not just the file, so opening it fails in any mode.
const wchar_t MISSING_FILE[] = L"C:\\no such folder\\page.lcd";

// A negative height describes a top-down bitmap, as in the BMP format itself. Fields not named
// here keep the defaults of BmpSpec.
BmpSpec Bmp(int32_t width, int32_t height, uint16_t bits) {
    BmpSpec b;
    b.Width = width;
    b.Height = height;
    b.Bits = bits;
    return b;
}

// The magic must be a literal of four letters, since five bytes are copied with its NUL. The three
// block sizes are small and differ from each other, so a reader that skips a wrong one lands off
// the picture. CutShort repeats them in its file size and has to follow any change here.
PageSpec Page(const char* magic, uint32_t version, uint32_t colour, const BmpSpec& bmp) {
    PageSpec p;
    std::memcpy(p.Magic, magic, 5);
    p.Version = version;
    p.Colour = colour;
    p.PageDataSize = 10;
    p.Extra1Size = 3;
    p.Extra2Size = 5;
    p.Bmp = bmp;
    return p;
}

// A bitmap's pixels as 32 bits, rows top-down, the fourth byte cleared.
kvt::Picture ReadBack(HBITMAP bitmap) {
    kvt::Picture p;
    BITMAP info = {};
    // A handle that is no bitmap gives the empty picture, which then fails the caller's size
    // checks.
    if (GetObjectA(bitmap, sizeof info, &info) != sizeof info) return p;
    BITMAPINFO bi = {};
    // The negative height asks GetDIBits for the top row first, whatever the bitmap's own order.
    // At 32 bits a row is exactly width × 4 bytes and needs no padding.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), info.bmWidth, -info.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    p.Width = info.bmWidth;
    p.Height = info.bmHeight;
    p.BitCount = 32;
    p.Stride = static_cast<size_t>(info.bmWidth) * 4;
    p.Bits.resize(p.Stride * static_cast<size_t>(info.bmHeight));
    const kv::WindowDC screen(nullptr);
    // The return value is the number of rows copied. Anything short of the full height empties the
    // pixels, so a partial copy cannot pass for a picture.
    if (GetDIBits(screen.get(), bitmap, 0, static_cast<UINT>(info.bmHeight), p.Bits.data(), &bi, DIB_RGB_COLORS) !=
        info.bmHeight)
        p.Bits.clear();
    // In a BI_RGB picture the fourth byte carries no colour and may hold anything. CoreThumbnail
    // clears it as well, so a comparison sees colours only.
    for (size_t i = 3; i < p.Bits.size(); i += 4)
        p.Bits[i] = 0;
    return p;
}

// The thumbnail the portable core makes of the same file.
kvt::Picture CoreThumbnail(const std::vector<uint8_t>& file, kvt::Size requested) {
    // Runs the load and the thumbnail step on the bytes in memory, with no COM or GDI bitmap
    // involved. The frame colour comes from the same system setting that WindowColourRgb reads, so
    // the result follows the machine's colour scheme.
    kvt::MemorySource source(file.data(), file.size());
    kvt::PageData page;
    kvt::MemoryPicture picture;
    kvt::LoadPage(source, &page, picture);
    kvt::Picture out;
    kvt::MakeThumbnail(page, &picture.Image, requested, GetSysColor(COLOR_WINDOW), &out);
    for (size_t i = 3; i < out.Bits.size(); i += 4)
        out.Bits[i] = 0;
    return out;
}

// Expects 32-bit pixels with the top row first, as ReadBack delivers them. Bytes lie in the order
// blue, green, red: 10 20 30 in hex gives 0x302010.
uint32_t PixelAt(const kvt::Picture& p, int x, int y) {
    const uint8_t* at = p.Bits.data() + static_cast<size_t>(y) * p.Stride + static_cast<size_t>(x) * 4;
    return at[0] | at[1] << 8 | at[2] << 16;  // 0xRRGGBB
}

// A COLORREF keeps red in its lowest byte, the reverse of PixelAt's result, so the channels are
// swapped: 0x00332211 becomes 0x112233.
uint32_t WindowColourRgb() {
    const COLORREF c = GetSysColor(COLOR_WINDOW);
    return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
}

class HandlerTest : public ::testing::Test {
protected:
    // The unload check comes before the test body, so a handler still alive from earlier is
    // reported here and not blamed on this test. The recorders are cleared last and start empty.
    void SetUp() override {
        ASSERT_TRUE(Library::Get().Module);
        ASSERT_TRUE(Library::Get().Text.Installed() && Library::Get().Bitmap.Installed() &&
                    Library::Get().Malloc.Installed());
        ASSERT_EQ(Library::Get().CanUnloadNow(), S_OK);
        g_texts.clear();
        g_framed.clear();
        g_noBitmaps = false;
        g_noMemory = false;
    }
    // The flags are reset here too because a failed ASSERT leaves the test body early, perhaps
    // with one still set. The body's local pointers are gone by now, so S_OK means that no
    // reference leaked.
    void TearDown() override {
        g_noBitmaps = false;
        g_noMemory = false;
        EXPECT_EQ(Library::Get().CanUnloadNow(), S_OK) << "every handler was released";
    }
};

// The three ways a shell gets a thumbnail of a page file.
enum class Way { Stream, File, Location };
const char* WayName(Way way) {
    switch (way) {
    case Way::Stream:
        return "Stream";
    case Way::File:
        return "File";
    default:
        return "Location";
    }
}

// Result is the answer of the last step reached. E_UNEXPECTED stays when an interface is missing
// or the path could not be handed over, which keeps such a breakdown apart from the E_FAIL the
// tests expect of the handler.
struct Asked {
    HRESULT Result = E_UNEXPECTED;
    kv::UniqueBitmap Bitmap;
    WTS_ALPHATYPE Alpha = WTSAT_UNKNOWN;
    HRESULT Again = E_UNEXPECTED;  // asking once more without a new load
};

// Takes one new handler through a whole request and stops at the first step that fails. Stream and
// File load in Initialize and render in GetThumbnail; Location passes a path to Load, renders in
// GetLocation and collects the bitmap with Extract.
Asked Ask(Way way, const std::vector<uint8_t>& file, UINT size) {
    Asked a;
    if (way == Way::Location) {
        // Has to live until the return: Load only keeps the path, and the file is opened later, by
        // GetLocation.
        const TempFile temp(file);
        ComPtr<IPersistFile> persist = NewHandler<IPersistFile>();
        ComPtr<IExtractImage> extract;
        if (!persist || persist.As(extract) != S_OK || persist->Load(temp.Path(), STGM_READ) != S_OK) return a;
        wchar_t path[MAX_PATH] = {};
        DWORD priority = 0, flags = IEIFLAG_CACHE | IEIFLAG_ASPECT;
        const SIZE box = {static_cast<LONG>(size), static_cast<LONG>(size)};
        a.Result = extract->GetLocation(path, MAX_PATH, &priority, &box, 32, &flags);
        if (a.Result != S_OK) return a;
        EXPECT_STREQ(path, temp.Path());
        EXPECT_EQ(flags, static_cast<DWORD>(IEIFLAG_ASPECT)) << "the cache flag is cleared, the others kept";
        a.Result = extract->Extract(a.Bitmap.put());
        // This interface reports no alpha type. The value is filled in so that one expectation
        // fits all three ways.
        a.Alpha = WTSAT_RGB;
        HBITMAP second = nullptr;
        a.Again = extract->Extract(&second);
        return a;
    }
    ComPtr<IThumbnailProvider> provider = NewHandler<IThumbnailProvider>();
    if (!provider) return a;
    if (way == Way::Stream) {
        ComPtr<IInitializeWithStream> init;
        const ComPtr<IStream> stream = MemoryStream(file);
        if (provider.As(init) != S_OK || !stream) return a;
        a.Result = init->Initialize(stream.get(), STGM_READ);
    } else {
        ComPtr<IInitializeWithFile> init;
        // The file is deleted at the end of this block, before GetThumbnail is called, so the
        // handler must have read everything it needs during Initialize.
        const TempFile temp(file);
        if (provider.As(init) != S_OK) return a;
        a.Result = init->Initialize(temp.Path(), STGM_READ);
    }
    if (a.Result != S_OK) return a;
    a.Result = provider->GetThumbnail(size, a.Bitmap.put(), &a.Alpha);
    // A plain handle will do, since the second request is expected to give no bitmap.
    HBITMAP second = nullptr;
    WTS_ALPHATYPE alpha;
    a.Again = provider->GetThumbnail(size, &second, &alpha);
    return a;
}

// The BMP block is longer than BitmapSize says and the file ends inside its
// pixels: what was read, then zeros.
PageSpec CutShort() {
    PageSpec p = Page("LCD2", 202, 0, Bmp(240, 128, 24));
    p.BitmapSize = 100;
    // 64 bytes of header, the three blocks of 10, 3 and 5, the BMP's 14 and 40 bytes of headers,
    // then 50 of the 128 rows. A row is 240 × 3 = 720 bytes, already a multiple of 4, so the file
    // ends after 36136 bytes. Rows are stored bottom-up, so it is the upper 78 that are absent.
    p.FileSize = 64 + 10 + 3 + 5 + 14 + 40 + 240 * 3 * 50;
    return p;
}

PageSpec V5Header() {
    PageSpec p = Page("LCD2", 202, 0, Bmp(240, 128, 24));
    // 124 is the size of a BITMAPV5HEADER, against 40 for the plain one, so the pixels begin 84
    // bytes further on.
    p.Bmp->InfoSize = 124;
    return p;
}

// Size is the edge of the square box asked for, 0 for none. Width and Height count the frame, one
// pixel on each side, so a picture of 94 × 50 is listed as 96 × 52.
struct PageCase {
    const char* Name;
    PageSpec Page;
    UINT Size;
    int Width;  // of the framed bitmap
    int Height;
};

// The sizes follow from the fit plus the frame. 1000 × 600 in 94 × 94 is 94 × 56, listed as 96 ×
// 58. With size 0 the page's 240 × 128 is the box: less the frame that is 238 × 126, the height
// decides, 240 × 126 / 128 gives 236, and the result is 238 × 128. Pictures that are not reduced
// just grow by 2, as 300 × 200 to 302 × 202.
const PageCase PAGE_CASES[] = {
    // Tinted with the default colour, fitted into 94 × 94 as 94 × 50, framed.
    {"Lcd2v202DefaultColour", Page("LCD2", 202, 0, Bmp(240, 128, 24)), 96, 96, 52},
    {"Lcd2v202OwnColourHighByteMasked32Bit", Page("LCD2", 202, 0xFF204080, Bmp(240, 128, 32)), 96, 96, 52},
    {"Lcd2v201FileColourNotRead", Page("LCD2", 201, 0x00112233, Bmp(240, 128, 24)), 96, 96, 52},
    {"Lcd2v200NotTinted", Page("LCD2", 200, 0x00112233, Bmp(240, 128, 24)), 96, 96, 52},
    {"LcdpNotTinted", Page("LCDP", 100, 0, Bmp(240, 128, 24)), 96, 96, 52},
    {"TopDownKeepsItsOrientation", Page("LCD2", 202, 0, Bmp(240, -128, 24)), 96, 96, 52},
    {"LargeInFifteenPercentSteps", Page("LCD2", 202, 0, Bmp(1000, 600, 24)), 96, 96, 58},
    {"PixelsCutShortReadAsZeros", CutShort(), 96, 96, 52},
    {"OneBitNotReduced", Page("LCD2", 202, 0, Bmp(240, 128, 1)), 96, 242, 130},
    {"V5InfoHeader", V5Header(), 96, 96, 52},
    {"SizeZeroIsThePagesOwn", Page("LCD2", 202, 0, Bmp(240, 128, 24)), 0, 238, 128},
    {"SmallPictureNotEnlarged", Page("LCD2", 202, 0, Bmp(40, 20, 24)), 96, 42, 22},
    {"EightBitNotReduced", Page("LCD2", 202, 0, Bmp(300, 200, 8)), 96, 302, 202},
    {"SixteenBitNotReduced", Page("LCD2", 202, 0, Bmp(300, 200, 16)), 96, 302, 202},
};

// GoogleTest finds these overloads by argument type and prints the name; without them a failure
// would show the parameter as raw bytes.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.Name; }
void PrintTo(Way way, std::ostream* os) { *os << WayName(way); }

// Each of the 14 pages is asked for in all three ways, which makes 42 tests.
class ThumbnailTest : public HandlerTest, public ::testing::WithParamInterface<std::tuple<PageCase, Way>> {};

TEST_P(ThumbnailTest, BitmapIsTheCoresFramedPicture) {
    const PageCase& c = std::get<0>(GetParam());
    const std::vector<uint8_t> file = kvt_test::WritePage(c.Page);
    const Asked a = Ask(std::get<1>(GetParam()), file, c.Size);
    ASSERT_EQ(a.Result, S_OK);
    ASSERT_TRUE(a.Bitmap);
    EXPECT_EQ(a.Alpha, WTSAT_RGB);
    EXPECT_EQ(a.Again, E_FAIL) << "one bitmap per load";
    EXPECT_EQ(GetObjectType(a.Bitmap.get()), static_cast<DWORD>(OBJ_BITMAP));

    const kvt::Picture got = ReadBack(a.Bitmap.get());
    ASSERT_EQ(got.Width, c.Width);
    ASSERT_EQ(got.Height, c.Height);
    const kvt::Picture want = CoreThumbnail(file, {static_cast<int32_t>(c.Size), static_cast<int32_t>(c.Size)});
    ASSERT_EQ(want.Width, c.Width);
    // The core may mark a top-down picture with a negative height, so only the magnitude is
    // compared. The byte comparison below still needs both pictures to store their rows in the
    // same order.
    ASSERT_EQ(want.Height < 0 ? -want.Height : want.Height, c.Height);
    ASSERT_EQ(got.Bits.size(), want.Bits.size());
    size_t differ = 0;
    // Differences are counted, not compared byte by byte with EXPECT_EQ, so a wrong picture gives
    // one line of output instead of thousands.
    for (size_t i = 0; i < got.Bits.size(); ++i)
        differ += got.Bits[i] != want.Bits[i];
    EXPECT_EQ(differ, 0u) << "bytes that differ from the core's thumbnail";
    // The frame is checked against the system colour directly, so a mistake the core and the
    // handler share would still show.
    for (int x = 0; x < c.Width; ++x) {
        EXPECT_EQ(PixelAt(got, x, 0), WindowColourRgb());
        EXPECT_EQ(PixelAt(got, x, c.Height - 1), WindowColourRgb());
    }
    for (int y = 0; y < c.Height; ++y) {
        EXPECT_EQ(PixelAt(got, 0, y), WindowColourRgb());
        EXPECT_EQ(PixelAt(got, c.Width - 1, y), WindowColourRgb());
    }
    EXPECT_EQ(g_texts, Texts{});
}

INSTANTIATE_TEST_SUITE_P(Pages, ThumbnailTest,
                         ::testing::Combine(::testing::ValuesIn(PAGE_CASES),
                                            ::testing::Values(Way::Stream, Way::File, Way::Location)),
                         [](const ::testing::TestParamInfo<std::tuple<PageCase, Way>>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and wants each one unique, so the Name of a page case must be
                             // written accordingly.
                             return std::string(std::get<0>(info.param).Name) + "_" + WayName(std::get<1>(info.param));
                         });

// The tint and the frame, independent of the core: a black picture takes the
// tint colour; "LCDP" stays black.
TEST_F(HandlerTest, BlackPictureTakesTheTintInsideTheWindowColouredFrame) {
    // The second case shows the byte order of the page's colour: like a COLORREF it has blue in
    // the third byte, so 0x00FF0000 comes out as pure blue, 0x0000FF. The first page gives 0 and
    // gets the default tint.
    struct {
        PageSpec Page;
        uint32_t Inside;  // 0xRRGGBB
    } cases[] = {
        {Page("LCD2", 202, 0, Bmp(10, 10, 24)), 0x3E3ED0},
        {Page("LCD2", 202, 0x00FF0000, Bmp(10, 10, 32)), 0x0000FF},
        {Page("LCDP", 100, 0, Bmp(10, 10, 24)), 0x000000},
    };
    for (auto& c : cases) {
        // All-zero pixels make the picture black, so the colour inside the frame is the tint
        // alone. At 10 × 10 it is not enlarged, and the frame makes it 12 × 12.
        c.Page.Bmp->Pixels.assign(kvt_test::NaturalBytes(*c.Page.Bmp), 0);
        const Asked a = Ask(Way::Stream, kvt_test::WritePage(c.Page), 96);
        ASSERT_EQ(a.Result, S_OK);
        const kvt::Picture got = ReadBack(a.Bitmap.get());
        ASSERT_EQ(got.Width, 12);
        ASSERT_EQ(got.Height, 12);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool frame = x == 0 || y == 0 || x == 11 || y == 11;
                ASSERT_EQ(PixelAt(got, x, y), frame ? WindowColourRgb() : c.Inside) << x << "," << y;
            }
    }
}

TEST_F(HandlerTest, TooSmallABoxRendersNothingAndDropsThePage) {
    const std::vector<uint8_t> file = kvt_test::WritePage(Page("LCD2", 202, 0, Bmp(240, 128, 24)));
    ComPtr<IThumbnailProvider> provider = NewHandler<IThumbnailProvider>();
    ComPtr<IInitializeWithStream> init;
    ASSERT_EQ(provider.As(init), S_OK);
    ASSERT_EQ(init->Initialize(MemoryStream(file).get(), STGM_READ), S_OK);
    // Starts as a value that is not null, so the null found after the call must have been written
    // by the handler.
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    WTS_ALPHATYPE alpha;
    // 8 is the smallest box accepted, so 7 is the nearest size that fails.
    EXPECT_EQ(provider->GetThumbnail(7, &bitmap, &alpha), E_FAIL);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(g_texts, Texts{"Scale thumb failed! (too small)"});
    // A good size no longer helps: the failed request has used up the load, just as a successful
    // one does.
    EXPECT_EQ(provider->GetThumbnail(96, &bitmap, &alpha), E_FAIL) << "the page is gone";
    EXPECT_TRUE(g_framed.empty());

    // The older way: a box below 8 either way, or no box for a picture 6 pixels wide.
    const std::vector<uint8_t> narrow = kvt_test::WritePage(Page("LCD2", 202, 0, Bmp(6, 40, 24)));
    // A SIZE is width, then height, so each box is too small in one direction only. The third case
    // passes no box, and the page's own width of 6 falls below the limit.
    const SIZE low = {96, 7}, narrowBox = {7, 96};
    const struct {
        const std::vector<uint8_t>* File;
        const SIZE* Box;
    } cases[] = {{&file, &low}, {&file, &narrowBox}, {&narrow, nullptr}};
    for (const auto& c : cases) {
        g_texts.clear();
        const TempFile temp(*c.File);
        ComPtr<IPersistFile> persist = NewHandler<IPersistFile>();
        ComPtr<IExtractImage> extract;
        ASSERT_EQ(persist.As(extract), S_OK);
        ASSERT_EQ(persist->Load(temp.Path(), STGM_READ), S_OK);
        wchar_t path[MAX_PATH];
        EXPECT_EQ(extract->GetLocation(path, MAX_PATH, nullptr, c.Box, 32, nullptr), E_FAIL);
        EXPECT_EQ(g_texts, Texts{"Scale thumb failed! (too small)"});
        EXPECT_EQ(extract->Extract(&bitmap), E_FAIL);
    }
    EXPECT_TRUE(g_framed.empty());
}

// Pages that give no thumbnail, in every way of asking: E_FAIL, the texts of
// the load on the debugger, and nothing to extract.
TEST_F(HandlerTest, UnreadablePagesFailEveryWay) {
    // A page needs some bitmap to be built with; it is taken out again on the next line.
    PageSpec noPicture = Page("LCD2", 202, 0, Bmp(1, 1, 24));
    noPicture.Bmp.reset();
    PageSpec badPlanes = Page("LCD2", 202, 0, Bmp(20, 20, 24));
    badPlanes.Bmp->Planes = 2;
    PageSpec bitFields = Page("LCD2", 202, 0, Bmp(20, 20, 32));
    bitFields.Bmp->Compression = 3;  // the masks are not in the file: the platform makes no section
    std::vector<uint8_t> badMagic = kvt_test::WritePage(Page("LCD2", 202, 0, Bmp(20, 20, 24)));
    // Changes the last of the four magic letters, leaving everything else in the file valid.
    badMagic[3] = 'X';
    const struct {
        const char* Name;
        std::vector<uint8_t> File;
        // An empty list means that the request fails without a word to the debugger: the page
        // itself loads, but there is no usable picture in it.
        Texts Load;
    } cases[] = {
        {"63 bytes", std::vector<uint8_t>(63, 0), {"TLCDThumbnail::LoadFromStream failed"}},
        {"bad magic", badMagic, {"TLCDThumbnail::LoadFromStream failed"}},
        {"LCDP 101",
         kvt_test::WritePage(Page("LCDP", 101, 0, Bmp(20, 20, 24))),
         {"TLCDThumbnail::LoadFromStream failed"}},
        {"no picture", kvt_test::WritePage(noPicture), {}},
        {"two planes", kvt_test::WritePage(badPlanes), {}},
        {"bit fields", kvt_test::WritePage(bitFields), {}},
    };
    for (const auto& c : cases) {
        for (Way way : {Way::Stream, Way::File, Way::Location}) {
            // Every way runs the load anew and writes its own text, so the record is cleared for
            // each.
            g_texts.clear();
            const Asked a = Ask(way, c.File, 96);
            EXPECT_EQ(a.Result, E_FAIL) << c.Name << " " << WayName(way);
            EXPECT_FALSE(a.Bitmap) << c.Name << " " << WayName(way);
            EXPECT_EQ(g_texts, c.Load) << c.Name << " " << WayName(way);
        }
    }
    EXPECT_TRUE(g_framed.empty());

    // A file that cannot be opened.
    g_texts.clear();
    ComPtr<IThumbnailProvider> provider = NewHandler<IThumbnailProvider>();
    ComPtr<IInitializeWithFile> init;
    ASSERT_EQ(provider.As(init), S_OK);
    // Initialize opens the file at once and reports the failure itself. Load, further down, only
    // stores the path and succeeds; there the failure comes from GetLocation. Each opening writes
    // one text, hence two in the end, and Extract adds none.
    EXPECT_EQ(init->Initialize(MISSING_FILE, STGM_READ), E_FAIL);
    ComPtr<IPersistFile> persist = NewHandler<IPersistFile>();
    ComPtr<IExtractImage> extract;
    ASSERT_EQ(persist.As(extract), S_OK);
    ASSERT_EQ(persist->Load(MISSING_FILE, STGM_READ), S_OK);
    wchar_t path[MAX_PATH];
    const SIZE box = {96, 96};
    EXPECT_EQ(extract->GetLocation(path, MAX_PATH, nullptr, &box, 32, nullptr), E_FAIL);
    HBITMAP bitmap = nullptr;
    EXPECT_EQ(extract->Extract(&bitmap), E_FAIL);
    EXPECT_EQ(g_texts, (Texts{"SHCreateStreamOnFileEx failed", "SHCreateStreamOnFileEx failed"}));
}

TEST_F(HandlerTest, ABitmapThatCannotBeMadeFailsTheCall) {
    const std::vector<uint8_t> file = kvt_test::WritePage(Page("LCD2", 202, 0, Bmp(240, 128, 24)));
    // Only the library's request for the framed bitmap fails; loading and scaling run as usual.
    // TearDown resets the flag.
    g_noBitmaps = true;
    for (Way way : {Way::Stream, Way::File, Way::Location}) {
        const Asked a = Ask(way, file, 96);
        EXPECT_EQ(a.Result, E_FAIL) << WayName(way);
        EXPECT_FALSE(a.Bitmap) << WayName(way);
    }
}

// Allocations that fail inside the library answer E_OUTOFMEMORY or fail the
// load; no exception leaves a method and nothing is left behind.
TEST_F(HandlerTest, FailingAllocationsAnswerAFailure) {
    // The factory is made while memory is still available, so the allocation that fails is one
    // CreateInstance makes.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(
        Library::Get().GetClassObject(kvthumb::CLSID_LCDPageThumbHandler, __uuidof(IClassFactory), factory.put_void()),
        S_OK);
    void* out = reinterpret_cast<void*>(1);
    g_noMemory = true;
    EXPECT_EQ(factory->CreateInstance(nullptr, __uuidof(IPersistFile), &out), E_OUTOFMEMORY);
    g_noMemory = false;
    EXPECT_EQ(out, nullptr);
    // Released before the check, so that S_OK speaks for the failed handler and cannot be
    // disturbed by the factory.
    factory.reset();
    EXPECT_EQ(Library::Get().CanUnloadNow(), S_OK) << "no handler was made";

    const TempFile temp(kvt_test::WritePage(Page("LCD2", 202, 0, Bmp(240, 128, 24))));
    ComPtr<IPersistFile> persist = NewHandler<IPersistFile>();
    ComPtr<IExtractImage> extract;
    ComPtr<IInitializeWithStream> init;
    ASSERT_EQ(persist.As(extract), S_OK);
    ASSERT_EQ(persist.As(init), S_OK);
    const SIZE box = {96, 96};
    g_noMemory = true;
    // Load has to copy the path, and that copy is what fails. The GetLocation after it runs with
    // memory available again, so its E_FAIL comes from the lack of a path.
    EXPECT_EQ(persist->Load(temp.Path(), STGM_READ), E_OUTOFMEMORY);
    g_noMemory = false;
    EXPECT_EQ(extract->GetLocation(nullptr, 0, nullptr, &box, 32, nullptr), E_FAIL) << "no path was kept";

    ASSERT_EQ(persist->Load(temp.Path(), STGM_READ), S_OK);
    g_noMemory = true;
    // The path was stored while memory was available, so here it is the reading of the page that
    // fails.
    EXPECT_EQ(extract->GetLocation(nullptr, 0, nullptr, &box, 32, nullptr), E_FAIL);
    // The page and the stream are built while the flag is set; that works because only the
    // library's malloc is replaced. Of the two failing calls just one leaves a text.
    EXPECT_EQ(
        init->Initialize(MemoryStream(kvt_test::WritePage(Page("LCD2", 202, 0, Bmp(24, 24, 24)))).get(), STGM_READ),
        E_OUTOFMEMORY);
    g_noMemory = false;
    EXPECT_EQ(g_texts, Texts{"TLCDThumbnail::LoadFromStream failed"}) << "the page data block could not be kept";
    EXPECT_TRUE(g_framed.empty());
    // No new Load is needed: the stored path has survived both failures.
    ASSERT_EQ(extract->GetLocation(nullptr, 0, nullptr, &box, 32, nullptr), S_OK) << "and works again";
}

// The header is read from the start of the stream, wherever the stream stands.
TEST_F(HandlerTest, StreamIsReadFromItsStart) {
    const std::vector<uint8_t> file = kvt_test::WritePage(Page("LCD2", 202, 0, Bmp(240, 128, 24)));
    const ComPtr<IStream> stream = MemoryStream(file);
    LARGE_INTEGER at;
    // Beyond the 64-byte header, so a handler that read on from the current position would find no
    // magic.
    at.QuadPart = 100;
    ASSERT_EQ(stream->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
    ComPtr<IThumbnailProvider> provider = NewHandler<IThumbnailProvider>();
    ComPtr<IInitializeWithStream> init;
    ASSERT_EQ(provider.As(init), S_OK);
    ASSERT_EQ(init->Initialize(stream.get(), STGM_READ), S_OK);
    kv::UniqueBitmap bitmap;
    WTS_ALPHATYPE alpha;
    ASSERT_EQ(provider->GetThumbnail(96, bitmap.put(), &alpha), S_OK);
    EXPECT_EQ(ReadBack(bitmap.get()).Bits, CoreThumbnail(file, {96, 96}).Bits);
}

// A failed second load never answers with the first page's picture.
TEST_F(HandlerTest, AFailedLoadForgetsTheEarlierPage) {
    const std::vector<uint8_t> good = kvt_test::WritePage(Page("LCD2", 202, 0, Bmp(240, 128, 24)));
    const std::vector<uint8_t> bad(63, 0);
    ComPtr<IThumbnailProvider> provider = NewHandler<IThumbnailProvider>();
    ComPtr<IInitializeWithStream> init;
    ASSERT_EQ(provider.As(init), S_OK);
    ASSERT_EQ(init->Initialize(MemoryStream(good).get(), STGM_READ), S_OK);
    // Both loads go to the same handler, and the 63 bytes are one short of a header. The first
    // page must be dropped even though nothing takes its place.
    EXPECT_EQ(init->Initialize(MemoryStream(bad).get(), STGM_READ), E_FAIL);
    HBITMAP bitmap = nullptr;
    WTS_ALPHATYPE alpha;
    EXPECT_EQ(provider->GetThumbnail(96, &bitmap, &alpha), E_FAIL);

    // A page cut short after a whole one: zeros where its pixels end.
    PageSpec white = Page("LCD2", 202, 0, Bmp(240, 128, 24));
    // The earlier page has the same size and is all white, so a pixel left over from it would show
    // up as 0xFF where the cut page must read as zero.
    white.Bmp->Pixels.assign(kvt_test::NaturalBytes(*white.Bmp), 0xFF);
    const std::vector<uint8_t> cut = kvt_test::WritePage(CutShort());
    ASSERT_EQ(init->Initialize(MemoryStream(kvt_test::WritePage(white)).get(), STGM_READ), S_OK);
    ASSERT_EQ(init->Initialize(MemoryStream(cut).get(), STGM_READ), S_OK);
    ASSERT_EQ(provider->GetThumbnail(96, &bitmap, &alpha), S_OK);
    // Takes ownership only after the call has succeeded; the plain handle stays usable for
    // reading.
    kv::UniqueBitmap owned(bitmap);
    EXPECT_EQ(ReadBack(bitmap).Bits, CoreThumbnail(cut, {96, 96}).Bits);

    // The older way: the first rendering is deleted by the second GetLocation.
    g_framed.clear();
    const TempFile first(good);
    ComPtr<IPersistFile> persist = NewHandler<IPersistFile>();
    ComPtr<IExtractImage> extract;
    ASSERT_EQ(persist.As(extract), S_OK);
    wchar_t path[MAX_PATH];
    const SIZE box = {96, 96};
    ASSERT_EQ(persist->Load(first.Path(), STGM_READ), S_OK);
    ASSERT_EQ(extract->GetLocation(path, MAX_PATH, nullptr, &box, 32, nullptr), S_OK);
    ASSERT_EQ(g_framed.size(), 1u);
    // Succeeds because the path is only stored. The GetLocation that follows fails to open the
    // file, yet must still delete the earlier rendering.
    ASSERT_EQ(persist->Load(MISSING_FILE, STGM_READ), S_OK);
    EXPECT_EQ(extract->GetLocation(path, MAX_PATH, nullptr, &box, 32, nullptr), E_FAIL);
    EXPECT_EQ(GetObjectType(g_framed[0]), 0u) << "the unclaimed bitmap was deleted";
    EXPECT_EQ(extract->Extract(&bitmap), E_FAIL);
}

TEST_F(HandlerTest, GetLocationPathAndArguments) {
    const std::vector<uint8_t> file = kvt_test::WritePage(Page("LCD2", 202, 0, Bmp(240, 128, 24)));
    const TempFile temp(file);
    const std::wstring name = temp.Path();
    ComPtr<IPersistFile> persist = NewHandler<IPersistFile>();
    ComPtr<IExtractImage> extract;
    ASSERT_EQ(persist.As(extract), S_OK);
    const SIZE box = {96, 96};
    // Eight characters longer than the largest length passed in, so that a write beyond the stated
    // length lands in the array and can be seen.
    wchar_t path[MAX_PATH + 8];

    EXPECT_EQ(extract->GetLocation(path, MAX_PATH, nullptr, &box, 32, nullptr), E_FAIL) << "before Load";
    // An empty name is refused and does not count as a path, so GetLocation fails just as it does
    // before any Load.
    EXPECT_EQ(persist->Load(L"", STGM_READ), E_FAIL);
    EXPECT_EQ(extract->GetLocation(path, MAX_PATH, nullptr, &box, 32, nullptr), E_FAIL) << "after an empty name";
    EXPECT_EQ(persist->Load(nullptr, STGM_READ), E_FAIL);
    ASSERT_EQ(persist->Load(name.c_str(), STGM_READ), S_OK);

    // A buffer one short of the path and its NUL fails; nothing past it is
    // written, and the rendering of an earlier call is not handed out.
    const DWORD fit = static_cast<DWORD>(name.size() + 1);
    HBITMAP bitmap = nullptr;
    for (DWORD length : {DWORD{0}, DWORD{1}, fit - 1}) {
        // Each round first makes a rendering that succeeds. Without it the Extract at the end
        // would fail anyway and prove nothing.
        ASSERT_EQ(extract->GetLocation(path, MAX_PATH, nullptr, &box, 32, nullptr), S_OK);
        std::fill(std::begin(path), std::end(path), L'#');
        EXPECT_EQ(extract->GetLocation(path, length, nullptr, &box, 32, nullptr), E_FAIL) << length;
        for (DWORD i = length; i < MAX_PATH + 8; ++i)
            ASSERT_EQ(path[i], L'#') << "written at " << i << " of " << length;
        // With length 0 not even the terminator may be written; from 1 up, a failed call leaves an
        // empty string and no part of the path.
        if (length > 0) {
            EXPECT_EQ(path[0], L'\0');
        }
        EXPECT_EQ(extract->Extract(&bitmap), E_FAIL);
    }
    std::fill(std::begin(path), std::end(path), L'#');
    // The exact length must be enough, and the character after the NUL must stay untouched.
    ASSERT_EQ(extract->GetLocation(path, fit, nullptr, &box, 32, nullptr), S_OK);
    EXPECT_EQ(std::wstring(path), name);
    EXPECT_EQ(path[fit], L'#');
    // No buffer, no size, no flags: the page's own size.
    ASSERT_EQ(extract->GetLocation(nullptr, 0, nullptr, nullptr, 32, nullptr), S_OK);
    ASSERT_EQ(extract->Extract(&bitmap), S_OK);
    kv::UniqueBitmap owned(bitmap);
    BITMAP info = {};
    ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    // The same numbers as the SizeZeroIsThePagesOwn case: 236 × 126 within the page's own size,
    // plus the frame.
    EXPECT_EQ(info.bmWidth, 238);
    EXPECT_EQ(info.bmHeight, 128);
}

TEST_F(HandlerTest, NullArgumentsAndUnimplementedOperations) {
    // All interfaces are queried from one handler that has no page loaded. The null checks
    // therefore have to come before the check for a page, or GetThumbnail and Extract would answer
    // E_FAIL.
    ComPtr<IPersistFile> persist = NewHandler<IPersistFile>();
    ComPtr<IExtractImage2> extract;
    ComPtr<IThumbnailProvider> provider;
    ComPtr<IInitializeWithStream> stream;
    ComPtr<IInitializeWithFile> file;
    ASSERT_EQ(persist.As(extract), S_OK);
    ASSERT_EQ(persist.As(provider), S_OK);
    ASSERT_EQ(persist.As(stream), S_OK);
    ASSERT_EQ(persist.As(file), S_OK);
    // Left unset, as the calls that receive it are expected to refuse their other argument.
    HBITMAP bitmap;
    WTS_ALPHATYPE alpha;
    EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
    EXPECT_EQ(extract->Extract(nullptr), E_POINTER);
    EXPECT_EQ(provider->GetThumbnail(96, nullptr, &alpha), E_POINTER);
    EXPECT_EQ(provider->GetThumbnail(96, &bitmap, nullptr), E_POINTER);
    EXPECT_EQ(stream->Initialize(nullptr, STGM_READ), E_INVALIDARG);
    EXPECT_EQ(file->Initialize(nullptr, STGM_READ), E_INVALIDARG);

    CLSID clsid = {};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kvthumb::CLSID_LCDPageThumbHandler);
    EXPECT_EQ(persist->IsDirty(), E_NOTIMPL);
    EXPECT_EQ(persist->Save(L"x", TRUE), E_NOTIMPL);
    EXPECT_EQ(persist->SaveCompleted(L"x"), E_NOTIMPL);
    LPOLESTR current = nullptr;
    EXPECT_EQ(persist->GetCurFile(&current), E_NOTIMPL);
    FILETIME stamp;
    EXPECT_EQ(extract->GetDateStamp(&stamp), E_NOTIMPL);
}

TEST_F(HandlerTest, QueryInterfaceIdentitiesAndTheLockCount) {
    ComPtr<IUnknown> unknown = NewHandler<IUnknown>();
    ASSERT_TRUE(unknown);
    EXPECT_EQ(Library::Get().CanUnloadNow(), S_FALSE) << "a live handler holds the library";
    // Gives back the address only; the reference is released at once, through unknown, because the
    // interfaces share one count. The address stays valid while unknown holds the handler.
    const auto query = [&](REFIID riid) {
        void* p = nullptr;
        if (unknown->QueryInterface(riid, &p) == S_OK) unknown->Release();
        return p;
    };
    void* persistFile = query(__uuidof(IPersistFile));
    ASSERT_NE(persistFile, nullptr);
    // IPersistFile derives from IPersist, so both names must lead to the same pointer; the same
    // goes for IExtractImage and IExtractImage2 below.
    EXPECT_EQ(query(__uuidof(IPersist)), persistFile);
    EXPECT_EQ(unknown.get(), persistFile) << "IUnknown is the primary interface";
    void* extract2 = query(__uuidof(IExtractImage2));
    ASSERT_NE(extract2, nullptr);
    EXPECT_EQ(query(__uuidof(IExtractImage)), extract2);
    const IID* others[] = {&__uuidof(IThumbnailProvider), &__uuidof(IInitializeWithFile),
                           &__uuidof(IInitializeWithStream)};
    for (const IID* riid : others) {
        void* p = query(*riid);
        ASSERT_NE(p, nullptr);
        IUnknown* identity = nullptr;
        // COM's identity rule: whichever interface is asked, the query for IUnknown must return
        // the same pointer, since callers compare it to tell whether two interfaces belong to one
        // object.
        ASSERT_EQ(static_cast<IUnknown*>(p)->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&identity)),
                  S_OK);
        EXPECT_EQ(identity, unknown.get());
        identity->Release();
    }
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(unknown->QueryInterface(__uuidof(IPersistStream), &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // 2 means that only unknown's reference was left before this call, so every query above was
    // balanced by its release.
    EXPECT_EQ(unknown->AddRef(), 2u) << "the count is unchanged by the failed query";
    EXPECT_EQ(unknown->Release(), 1u);
}

// A bitmap handed out belongs to the caller; one never handed out is deleted
// by the next rendering or with the handler.
TEST_F(HandlerTest, ReleaseDeletesOnlyTheBitmapNeverHandedOut) {
    const TempFile temp(kvt_test::WritePage(Page("LCD2", 202, 0, Bmp(240, 128, 24))));
    const SIZE box = {96, 96};
    {
        ComPtr<IPersistFile> persist = NewHandler<IPersistFile>();
        ComPtr<IExtractImage> extract;
        ASSERT_EQ(persist.As(extract), S_OK);
        ASSERT_EQ(persist->Load(temp.Path(), STGM_READ), S_OK);
        ASSERT_EQ(extract->GetLocation(nullptr, 0, nullptr, &box, 32, nullptr), S_OK);
        // The first rendering is never extracted, so this second one has to delete it before
        // g_framed[0] is examined.
        ASSERT_EQ(extract->GetLocation(nullptr, 0, nullptr, &box, 32, nullptr), S_OK);
        ASSERT_EQ(g_framed.size(), 2u);
        EXPECT_EQ(GetObjectType(g_framed[0]), 0u) << "replaced by the second rendering";
        EXPECT_EQ(GetObjectType(g_framed[1]), static_cast<DWORD>(OBJ_BITMAP));
    }
    EXPECT_EQ(GetObjectType(g_framed[1]), 0u) << "deleted with the handler";

    g_framed.clear();
    // Declared outside the block so that it outlives the handler, and it frees the bitmap when the
    // test ends.
    kv::UniqueBitmap handedOut;
    {
        ComPtr<IPersistFile> persist = NewHandler<IPersistFile>();
        ComPtr<IExtractImage> extract;
        ASSERT_EQ(persist.As(extract), S_OK);
        ASSERT_EQ(persist->Load(temp.Path(), STGM_READ), S_OK);
        ASSERT_EQ(extract->GetLocation(nullptr, 0, nullptr, &box, 32, nullptr), S_OK);
        ASSERT_EQ(extract->Extract(handedOut.put()), S_OK);
        ComPtr<IInitializeWithFile> init;
        ASSERT_EQ(persist.As(init), S_OK);
        // Makes a second bitmap that nobody extracts. Of the two recorded, g_framed[0] now belongs
        // to the caller and g_framed[1] still to the handler, so only the second may disappear
        // when a new page is loaded through another interface.
        ASSERT_EQ(extract->GetLocation(nullptr, 0, nullptr, &box, 32, nullptr), S_OK);
        ASSERT_EQ(init->Initialize(temp.Path(), STGM_READ), S_OK);  // drops the unclaimed rendering
        ASSERT_EQ(g_framed.size(), 2u);
        EXPECT_EQ(GetObjectType(g_framed[1]), 0u);
    }
    EXPECT_EQ(handedOut.get(), g_framed[0]);
    EXPECT_EQ(GetObjectType(handedOut.get()), static_cast<DWORD>(OBJ_BITMAP)) << "the caller's bitmap stays";
}

}  // namespace
