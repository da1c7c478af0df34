// The resources as Brisquel.exe carries them: what windres makes of the script, string 101, icon
// group 128, version block. The executable is loaded as a data file (path on the command line),
// so nothing in it runs.
#include "resources/resource.h"
#include "tests/resources/compiled_script.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Compares the resources inside the built executable with the compiled script and with fixed
// expected values. main() takes both paths from the command line before any test runs, and the
// fixture then loads the executable once as data for the whole suite. Most checks go through
// Find(), which gives a pointer and size inside that loaded module; the version test asks the
// version API by path instead. The comparison with the script runs both ways, so neither a missing
// nor an additional resource passes.
std::string g_exe_path;
std::string g_res_path;

// The executable, loaded as data for the whole test program.
class ExeResources : public ::testing::Test {
protected:
    // A failed load leaves module_ null; SetUp() then fails each test before its body uses the
    // module.
    static void SetUpTestSuite() { module_ = LoadLibraryExA(g_exe_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE); }
    static void TearDownTestSuite()
    {
        if (module_)
            FreeLibrary(module_);
        module_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(module_, nullptr) << "cannot load " << g_exe_path << " as data, error " << GetLastError();
    }

    // The pointer leads into the loaded module, so it is valid until FreeLibrary and must not be
    // freed. A resource that is not there gives {nullptr, 0}.
    static std::pair<const std::uint8_t*, std::size_t> Find(LPCSTR type, unsigned id)
    {
        HRSRC res = FindResourceA(module_, MAKEINTRESOURCEA(id), type);
        if (!res)
            return {nullptr, 0};
        HGLOBAL loaded = LoadResource(module_, res);
        return {static_cast<const std::uint8_t*>(LockResource(loaded)), SizeofResource(module_, res)};
    }

    static HMODULE module_;
};

HMODULE ExeResources::module_ = nullptr;

// Every resource the executable carries is, byte for byte, what windres makes of brisquel.rc
// (the templates, strings, icons and version block; the tests of the .res reader hold that file
// to the dialogs' tables), and it carries every one of them. Only the manifest comes from
// elsewhere (framework/win32/manifest.rc).
BOOL CALLBACK CollectName(HMODULE, LPCSTR type, LPSTR name, LONG_PTR param)
{
    // Win32 passes a numeric type or name as a small integer inside the pointer, and only such
    // values may be cast to numbers; otherwise the pointer leads to a string.
    if (IS_INTRESOURCE(type) && IS_INTRESOURCE(name)) {
        reinterpret_cast<std::set<std::pair<unsigned, unsigned>>*>(param)->emplace(
            static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(type)),
            static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name)));
    } else {
        ADD_FAILURE() << "a named resource";
    }
    // TRUE keeps the enumeration going, so one named resource does not hide the others.
    return TRUE;
}

BOOL CALLBACK CollectType(HMODULE module, LPSTR type, LONG_PTR param)
{
    // Lists the names of this one type; param carries the address of the caller's set through both
    // callbacks.
    EnumResourceNamesA(module, type, CollectName, param);
    return TRUE;
}

TEST_F(ExeResources, EveryResourceIsTheCompiledScripts)
{
    const std::vector<compiled_script::Resource> script = compiled_script::Read(g_res_path);
    ASSERT_FALSE(script.empty()) << "cannot read " << g_res_path;

    // Collects the script's keys while its resources are looked up in the executable; the second
    // half of the test uses them for the opposite direction.
    std::set<std::pair<unsigned, unsigned>> fromScript;
    for (const compiled_script::Resource& r : script) {
        SCOPED_TRACE("type " + std::to_string(r.type) + ", id " + std::to_string(r.id));
        fromScript.emplace(r.type, r.id);
        auto [data, size] = Find(MAKEINTRESOURCEA(r.type), r.id);
        ASSERT_NE(data, nullptr) << "not in the executable";
        EXPECT_EQ(std::vector<std::uint8_t>(data, data + size), r.data);
    }
    // The script holds what the program loads: both templates, the About entry's string block,
    // the icon group and the version block.
    for (const auto& wanted : std::set<std::pair<unsigned, unsigned>>{{5 /* RT_DIALOG */, IDD_ABOUTBOX},
                                                                      {5, IDD_BRISQUEL_DIALOG},
                                                                      {6 /* RT_STRING */, IDS_ABOUTBOX / 16 + 1},
                                                                      {14 /* RT_GROUP_ICON */, IDR_MAINFRAME},
                                                                      {16 /* RT_VERSION */, 1}}) {
        // Strings are stored sixteen to a block, and the block id is the string id / 16 + 1:
        // string 101 is in block 101 / 16 + 1 = 7.
        EXPECT_EQ(fromScript.count(wanted), 1u) << "type " << wanted.first << ", id " << wanted.second;
    }

    std::set<std::pair<unsigned, unsigned>> inExe;
    ASSERT_TRUE(EnumResourceTypesA(module_, CollectType, reinterpret_cast<LONG_PTR>(&inExe)));
    std::set<std::pair<unsigned, unsigned>> extra;
    for (const auto& key : inExe) {
        if (key.first != 24 /* RT_MANIFEST */ && !fromScript.count(key))
            extra.insert(key);
    }
    // The set is ordered by type and then id, so the message names the lowest key.
    EXPECT_TRUE(extra.empty()) << extra.size() << " resources the script does not hold, the first of type "
                               << (extra.empty() ? 0 : extra.begin()->first) << ", id "
                               << (extra.empty() ? 0 : extra.begin()->second);
}

TEST_F(ExeResources, AboutEntryStringLoads)
{
    char buf[64] = {};
    // LoadStringA returns the length without the terminator, or 0 on failure, which gives an empty
    // string here.
    const int n = LoadStringA(module_, 101, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "&About Brisquel...");
}

#pragma pack(push, 1)
// An entry as stored in the executable ends in a WORD resource id, where an .ico file has a DWORD
// offset. Without the packing, the struct would be padded from 14 to 16 bytes and each entry after
// the first would be read from the wrong place.
struct GroupIconEntry {
    BYTE width, height, color_count, reserved;
    WORD planes, bit_count;
    DWORD bytes_in_res;
    WORD id;
};
#pragma pack(pop)
static_assert(sizeof(GroupIconEntry) == 14);

TEST_F(ExeResources, IconGroupHoldsNineDibs)
{
    auto [group, group_size] = Find(MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */, 128);
    ASSERT_NE(group, nullptr) << "no icon group 128";
    ASSERT_GE(group_size, 6u);
    // The three words are a reserved zero, the type (1 for icons) and the number of entries.
    WORD header[3];
    std::memcpy(header, group, sizeof header);
    EXPECT_EQ(header[0], 0);
    EXPECT_EQ(header[1], 1) << "resource type is not icon";
    // Nine entries make 6 + 9 * 14 = 132 bytes. This check also keeps the loop below within the
    // resource.
    ASSERT_EQ(group_size, 6u + header[2] * sizeof(GroupIconEntry));

    std::set<std::pair<int, int>> seen;
    for (unsigned i = 0; i < header[2]; ++i) {
        GroupIconEntry e;
        // Copied out because entries start at 6, 20, 34 and so on, where their DWORD is not
        // aligned.
        std::memcpy(&e, group + 6 + i * sizeof e, sizeof e);
        // The width is a single byte, in which 0 stands for 256.
        const int size = e.width ? e.width : 256;
        SCOPED_TRACE("icon " + std::to_string(size) + " px, " + std::to_string(e.bit_count) + " bpp");
        EXPECT_EQ(e.height, e.width);
        // A byte cannot hold 256, so the 8-bpp images say 0 just as the 24-bpp ones do.
        EXPECT_EQ(e.color_count, e.bit_count == 4 ? 16 : 0);
        EXPECT_EQ(e.planes, 1);
        EXPECT_TRUE(seen.emplace(size, e.bit_count).second) << "listed twice";

        auto [dib, dib_size] = Find(MAKEINTRESOURCEA(3) /* RT_ICON */, e.id);
        ASSERT_NE(dib, nullptr) << "no RT_ICON " << e.id;
        EXPECT_EQ(dib_size, e.bytes_in_res);
        ASSERT_GE(dib_size, sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER h;
        std::memcpy(&h, dib, sizeof h);
        EXPECT_EQ(h.biSize, sizeof h);
        EXPECT_EQ(h.biWidth, size);
        EXPECT_EQ(h.biHeight, 2 * size) << "colour bitmap and mask, stacked";
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, e.bit_count);
        EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
        // A biClrUsed of 0 means a full palette: 16 entries at 4 bpp, 256 at 8 bpp and none at 24
        // bpp.
        const std::size_t colours = h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? 1u << h.biBitCount : 0);
        // Bitmap rows are padded to whole 32-bit units: 48 pixels at 1 bpp need 6 bytes but take
        // 8.
        const auto stride = [](int bits, int width) { return std::size_t((bits * width + 31) / 32 * 4); };
        // Header, palette, colour rows and mask rows must add up exactly: for 16 px at 4 bpp, 40 +
        // 64 + 8 * 16 + 4 * 16 = 296 bytes.
        EXPECT_EQ(dib_size, sizeof h + 4 * colours + stride(h.biBitCount, size) * size + stride(1, size) * size);
    }
    const std::set<std::pair<int, int>> want{{48, 4},  {48, 8}, {48, 24}, {32, 4}, {32, 8},
                                             {32, 24}, {16, 4}, {16, 8},  {16, 24}};
    EXPECT_EQ(seen, want);
}

TEST_F(ExeResources, VersionBlockHoldsTheValues)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(g_exe_path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version block, error " << GetLastError();
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(g_exe_path.c_str(), 0, size, block.data()));

    // VerQueryValueA sets pointers into block rather than copying, so block has to live as long as
    // they are used.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
    ASSERT_GE(len, sizeof *fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each DWORD packs two 16-bit parts, high part first: 0x00010000 and 0x00000001 together read
    // 1.0.0.1.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    WORD* translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
    ASSERT_GE(len, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1252);

    const std::pair<const char*, const char*> strings[] = {
        {"FileVersion", "1.0.0.1"},
        {"ProductVersion", "1.0.0.1"},
        {"InternalName", "Brisquel.exe"},
        {"OriginalFilename", "Brisquel.exe"},
    };
    for (const auto& [key, want] : strings) {
        // The key is the translation pair checked above in hexadecimal: language 0409, then code
        // page 1252, which is 04e4.
        const std::string path = std::string("\\StringFileInfo\\040904e4\\") + key;
        char* value = nullptr;
        if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &len)) {
            ADD_FAILURE() << key << " is missing";
            // Carries on so that one missing string does not hide the state of the rest.
            continue;
        }
        EXPECT_STREQ(value, want) << key;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken its own flags out of argv, so just the program name and the
    // two paths may remain.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <path of Brisquel.exe> <brisquel.res from windres -O res>\n", argv[0]);
        return 2;
    }
    g_exe_path = argv[1];
    g_res_path = argv[2];
    return RUN_ALL_TESTS();
}
