// The resources as Brisquel.exe carries them: both dialog templates, string 101, icon group 128, version block.
// The executable is loaded as a data file (path on the command line), so nothing in it runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string g_exe_path;

// A resource name field: either an ordinal (0xFFFF, id) or a zero-terminated UTF-16 text.
struct NameOrId {
  bool is_id = false;
  unsigned id = 0;
  std::string text;

  static NameOrId Id(unsigned value) { return {true, value, {}}; }
  static NameOrId Text(std::string value) { return {false, 0, std::move(value)}; }
  bool operator==(const NameOrId& other) const {
    return is_id == other.is_id && id == other.id && text == other.text;
  }
};

std::string Hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

std::ostream& operator<<(std::ostream& os, const NameOrId& n) {
  if (n.is_id) return os << "#" << n.id;
  return os << '"' << n.text << '"';
}

struct Control {
  std::string cls;  // predefined class ordinals are named as the Windows classes are
  int id;
  NameOrId text;
  short x, y, cx, cy;
  std::uint32_t style;
  std::uint32_t exstyle;
};

struct Dialog {
  std::uint32_t style, exstyle;
  short x, y, cx, cy;
  NameOrId menu, window_class;
  std::string caption;
  unsigned point_size, weight, italic, charset;
  std::string face;
  std::vector<Control> controls;
};

// Reads DLGTEMPLATEEX and its DLGITEMTEMPLATEEX entries; fails the test on anything malformed.
class TemplateReader {
 public:
  TemplateReader(const std::uint8_t* data, std::size_t size) : base_(data), size_(size) {}

  std::optional<Dialog> Read() {
    Dialog d{};
    if (Word() != 1 || Word() != 0xFFFF) return Fail("not an extended dialog template");
    if (Dword() != 0) return Fail("dialog help id is not 0");
    d.exstyle = Dword();
    d.style = Dword();
    const unsigned count = Word();
    d.x = Short();
    d.y = Short();
    d.cx = Short();
    d.cy = Short();
    d.menu = Name();
    d.window_class = Name();
    d.caption = Text();
    if (d.style & (DS_SETFONT | DS_SHELLFONT)) {
      d.point_size = Word();
      d.weight = Word();
      d.italic = Byte();
      d.charset = Byte();
      d.face = Text();
    }
    for (unsigned i = 0; i < count && ok_; ++i) {
      Align();
      Control c{};
      if (Dword() != 0) return Fail("control help id is not 0");
      c.exstyle = Dword();
      c.style = Dword();
      c.x = Short();
      c.y = Short();
      c.cx = Short();
      c.cy = Short();
      c.id = static_cast<int>(Dword());
      const NameOrId cls = Name();
      c.cls = cls.is_id ? PredefinedClass(cls.id) : cls.text;
      c.text = Name();
      const unsigned extra = Word();
      pos_ += extra;
      d.controls.push_back(c);
    }
    if (!ok_) return Fail("template ends early");
    return d;
  }

 private:
  static std::string PredefinedClass(unsigned atom) {
    switch (atom) {
      case 0x80: return "Button";
      case 0x81: return "Edit";
      case 0x82: return "Static";
      case 0x83: return "ListBox";
      case 0x84: return "ScrollBar";
      case 0x85: return "ComboBox";
      default: return "#" + std::to_string(atom);
    }
  }

  std::optional<Dialog> Fail(const char* why) {
    ADD_FAILURE() << why << " (at byte " << pos_ << " of " << size_ << ")";
    return std::nullopt;
  }

  bool Need(std::size_t n) {
    if (pos_ + n > size_) ok_ = false;
    return ok_;
  }
  unsigned Byte() { return Need(1) ? base_[pos_++] : 0; }
  unsigned Word() {
    if (!Need(2)) return 0;
    unsigned v = base_[pos_] | (base_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  short Short() { return static_cast<short>(Word()); }
  std::uint32_t Dword() {
    std::uint32_t lo = Word();
    return lo | (static_cast<std::uint32_t>(Word()) << 16);
  }
  void Align() { pos_ = (pos_ + 3) & ~std::size_t{3}; }
  std::string Text() {
    std::string s;
    for (unsigned ch = Word(); ok_ && ch != 0; ch = Word()) s += ch < 0x80 ? char(ch) : '?';
    return s;
  }
  NameOrId Name() {
    if (!Need(2)) return {};
    if (base_[pos_] == 0xFF && base_[pos_ + 1] == 0xFF) {
      pos_ += 2;
      return NameOrId::Id(Word());
    }
    return NameOrId::Text(Text());
  }

  const std::uint8_t* base_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// The executable, loaded as data for the whole test program.
class ExeResources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadLibraryExA(g_exe_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  }
  static void TearDownTestSuite() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(module_, nullptr) << "cannot load " << g_exe_path << " as data, error "
                                << GetLastError();
  }

  static std::pair<const std::uint8_t*, std::size_t> Find(LPCSTR type, unsigned id) {
    HRSRC res = FindResourceA(module_, MAKEINTRESOURCEA(id), type);
    if (!res) return {nullptr, 0};
    HGLOBAL loaded = LoadResource(module_, res);
    return {static_cast<const std::uint8_t*>(LockResource(loaded)), SizeofResource(module_, res)};
  }

  static void ExpectDialog(unsigned id, const Dialog& want) {
    auto [data, size] = Find(MAKEINTRESOURCEA(5) /* RT_DIALOG */, id);
    ASSERT_NE(data, nullptr) << "no dialog template " << id;
    std::optional<Dialog> got = TemplateReader(data, size).Read();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(Hex(got->style), Hex(want.style));
    EXPECT_EQ(Hex(got->exstyle), Hex(want.exstyle));
    EXPECT_EQ(got->x, want.x);
    EXPECT_EQ(got->y, want.y);
    EXPECT_EQ(got->cx, want.cx);
    EXPECT_EQ(got->cy, want.cy);
    EXPECT_EQ(got->menu, want.menu);
    EXPECT_EQ(got->window_class, want.window_class);
    EXPECT_EQ(got->caption, want.caption);
    EXPECT_EQ(got->point_size, want.point_size);
    EXPECT_EQ(got->weight, want.weight);
    EXPECT_EQ(got->italic, want.italic);
    EXPECT_EQ(got->charset, want.charset);
    EXPECT_EQ(got->face, want.face);
    ASSERT_EQ(got->controls.size(), want.controls.size());
    for (std::size_t i = 0; i < want.controls.size(); ++i) {
      const Control& g = got->controls[i];
      const Control& w = want.controls[i];
      std::ostringstream name;
      name << "dialog " << id << ", control " << i + 1 << ": " << w.cls << " id " << w.id << " "
           << w.text;
      SCOPED_TRACE(name.str());
      EXPECT_STRCASEEQ(g.cls.c_str(), w.cls.c_str());
      EXPECT_EQ(g.id, w.id);
      EXPECT_EQ(g.text, w.text);
      EXPECT_EQ(g.x, w.x);
      EXPECT_EQ(g.y, w.y);
      EXPECT_EQ(g.cx, w.cx);
      EXPECT_EQ(g.cy, w.cy);
      EXPECT_EQ(Hex(g.style), Hex(w.style));
      EXPECT_EQ(Hex(g.exstyle), Hex(w.exstyle));
    }
  }

  static HMODULE module_;
};

HMODULE ExeResources::module_ = nullptr;

// A lone zero word: no menu, the default dialog class.
const NameOrId kNone = NameOrId::Text("");
NameOrId T(const char* s) { return NameOrId::Text(s); }

TEST_F(ExeResources, MainDialogTemplateIsTheTable) {
  const Dialog want{
      0x90C800C8, 0x00040000, 0, 0, 152, 134, kNone, kNone, "Brisquel", 8, 400, 0, 1,
      "MS Shell Dlg",
      {
          {"Static", -1, T("Port"), 7, 7, 14, 8, 0x50020000, 0},
          {"ComboBox", 1002, T(""), 7, 17, 119, 186, 0x50210002, 0},
          {"Button", 1003, T("Nikon IR Signaling"), 7, 49, 81, 10, 0x50010003, 0},
          {"Button", 1000, T("Press"), 7, 113, 50, 14, 0x50010000, 0},
          {"Button", 1001, T("Release"), 95, 113, 50, 14, 0x50010000, 0},
          {"Button", 1004, T("Open Port"), 7, 72, 50, 14, 0x50010000, 0},
          {"Button", 1005, T("Close Port"), 95, 73, 50, 14, 0x50010000, 0},
      }};
  ExpectDialog(102, want);
}

TEST_F(ExeResources, AboutBoxTemplateIsTheTable) {
  const Dialog want{
      0x80C800C8, 0, 0, 0, 235, 55, kNone, kNone, "About Brisquel", 8, 400, 0, 1,
      "MS Shell Dlg",
      {
          {"Static", -1, NameOrId::Id(128), 11, 17, 20, 20, 0x50000003, 0},
          {"Static", -1, T("Brisquel Version 1.0"), 40, 10, 119, 8, 0x50020080, 0},
          {"Static", -1, T("Camera release cable tester"), 40, 25, 119, 8, 0x50020000, 0},
          {"Button", 1, T("OK"), 178, 7, 50, 16, 0x50030001, 0},
      }};
  ExpectDialog(100, want);
}

TEST_F(ExeResources, AboutEntryStringLoads) {
  char buf[64] = {};
  const int n = LoadStringA(module_, 101, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "&About Brisquel...");
}

#pragma pack(push, 1)
struct GroupIconEntry {
  BYTE width, height, color_count, reserved;
  WORD planes, bit_count;
  DWORD bytes_in_res;
  WORD id;
};
#pragma pack(pop)
static_assert(sizeof(GroupIconEntry) == 14);

TEST_F(ExeResources, IconGroupHoldsNineDibs) {
  auto [group, group_size] = Find(MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */, 128);
  ASSERT_NE(group, nullptr) << "no icon group 128";
  ASSERT_GE(group_size, 6u);
  WORD header[3];
  std::memcpy(header, group, sizeof header);
  EXPECT_EQ(header[0], 0);
  EXPECT_EQ(header[1], 1) << "resource type is not icon";
  ASSERT_EQ(group_size, 6u + header[2] * sizeof(GroupIconEntry));

  std::set<std::pair<int, int>> seen;
  for (unsigned i = 0; i < header[2]; ++i) {
    GroupIconEntry e;
    std::memcpy(&e, group + 6 + i * sizeof e, sizeof e);
    const int size = e.width ? e.width : 256;
    SCOPED_TRACE("icon " + std::to_string(size) + " px, " + std::to_string(e.bit_count) + " bpp");
    EXPECT_EQ(e.height, e.width);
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
    const std::size_t colours = h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? 1u << h.biBitCount : 0);
    const auto stride = [](int bits, int width) { return std::size_t((bits * width + 31) / 32 * 4); };
    EXPECT_EQ(dib_size, sizeof h + 4 * colours + stride(h.biBitCount, size) * size +
                            stride(1, size) * size);
  }
  const std::set<std::pair<int, int>> want{{48, 4}, {48, 8}, {48, 24}, {32, 4}, {32, 8},
                                           {32, 24}, {16, 4}, {16, 8}, {16, 24}};
  EXPECT_EQ(seen, want);
}

TEST_F(ExeResources, VersionBlockHoldsTheValues) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(g_exe_path.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version block, error " << GetLastError();
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(g_exe_path.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
  ASSERT_GE(len, sizeof *fixed);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &len));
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
    const std::string path = std::string("\\StringFileInfo\\040904e4\\") + key;
    char* value = nullptr;
    if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &len)) {
      ADD_FAILURE() << key << " is missing";
      continue;
    }
    EXPECT_STREQ(value, want) << key;
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <path of Brisquel.exe>\n", argv[0]);
    return 2;
  }
  g_exe_path = argv[1];
  return RUN_ALL_TESTS();
}
