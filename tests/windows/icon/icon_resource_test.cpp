// The program's resources (this executable carries the same ones) and the icon loader.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <string>
#include <tuple>
#include <vector>

#include "harbor/platform/icon.h"
#include "harbor/platform/win32/icon_resource.h"
#include "harbor/support/log.h"

namespace {

using harbor::IconImage;
using harbor::platform::win32::load_window_icon_from;
using harbor::platform::win32::read_icon_resource;

// Checks the icon, version and manifest resources of the running test executable, then the loader
// that turns an icon resource into RGBA pixels. The resource tests copy raw bytes with
// resource_bytes and pick fields out of them at fixed offsets, little-endian for the icon group
// and big-endian for PNG headers. The loader tests read either the executable itself or a small
// module from the same directory, and look at single pixels or at what reaches the log sink.
constexpr WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// Gives an empty vector when the resource is not found, so a caller's size or text check is what
// reports it. The bytes are copied because the locked pointer refers to the module's own mapping.
std::vector<std::uint8_t> resource_bytes(HMODULE module, LPCWSTR type, LPCWSTR name) {
  HRSRC found = FindResourceExW(module, type, name, kEnglishUs);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const auto* data = static_cast<const std::uint8_t*>(LockResource(loaded));
  return std::vector<std::uint8_t>(data, data + SizeofResource(module, found));
}

// Little-endian: the bytes 00 7F give 0x7F00, which is 32512. at() throws past the end, so a short
// resource fails the test instead of being read out of bounds.
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) { return u16(b, at) | (std::uint32_t{u16(b, at + 2)} << 16); }
// Big-endian, the byte order of PNG: 00 00 01 00 gives 256.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b.at(at)} << 24) | (std::uint32_t{b.at(at + 1)} << 16) | (std::uint32_t{b.at(at + 2)} << 8) | b.at(at + 3);
}

// Keeps the trailing separator so that a file name can be appended directly: C:\t\icon.exe gives
// C:\t\.
std::wstring module_dir() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

// Loaded for its resources only: none of the module's code runs (its statically linked
// runtime's start-up and tear-down included).
HMODULE load_test_module(const wchar_t* name) {
  HMODULE module = LoadLibraryExW((module_dir() + name).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
  // A failed load is only recorded here and null is returned, so callers assert on the handle
  // before they use it.
  EXPECT_NE(module, nullptr) << "cannot load the test module";
  return module;
}

struct Rgba {
  int r, g, b, a;
};
// Rows follow each other without padding, four bytes to a pixel. In an image 32 wide, pixel (3, 7)
// starts at (7 * 32 + 3) * 4 = 908.
Rgba pixel(const IconImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return Rgba{image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
}

// The solid tile colour of icons/source/icon.svg, #245BD6.
void expect_tile_colour(Rgba p) {
  // Colour channels may be off by 2, but the tile must be fully opaque.
  EXPECT_NEAR(p.r, 0x24, 2);
  EXPECT_NEAR(p.g, 0x5B, 2);
  EXPECT_NEAR(p.b, 0xD6, 2);
  EXPECT_EQ(p.a, 255);
}

TEST(IconGroup, SixPngImagesInTheGroupOrder) {
  const auto group = resource_bytes(nullptr, RT_GROUP_ICON, MAKEINTRESOURCEW(32512));
  // A 6-byte header and six 14-byte entries make 90 bytes. Entries in a resource are 14 bytes
  // long, not the 16 of an .ico file, because they end in a 2-byte resource id where the file has
  // a 4-byte offset.
  ASSERT_EQ(group.size(), 6U + 6U * 14U) << "icon group 32512 in language 1033";
  EXPECT_EQ(u16(group, 0), 0);
  EXPECT_EQ(u16(group, 2), 1);  // icons
  ASSERT_EQ(u16(group, 4), 6);
  const std::uint32_t sizes[] = {32, 16, 24, 48, 64, 256};
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t entry = 6 + i * 14;
    SCOPED_TRACE("entry " + std::to_string(i));
    // The directory keeps width and height in one byte each, so 256 is stored as 0 (256 % 256),
    // while 48 stays 48.
    EXPECT_EQ(group[entry], sizes[i] % 256);
    EXPECT_EQ(group[entry + 1], sizes[i] % 256);
    EXPECT_EQ(u16(group, entry + 4), 1);   // planes
    EXPECT_EQ(u16(group, entry + 6), 32);  // bits per pixel
    const std::uint32_t bytes = u32(group, entry + 8);
    // The id leads from the group entry to the RT_ICON resource that holds the image itself.
    const std::uint16_t id = u16(group, entry + 12);

    const auto image = resource_bytes(nullptr, RT_ICON, MAKEINTRESOURCEW(id));
    ASSERT_EQ(image.size(), bytes);
    // 33 bytes are the 8-byte PNG signature and the 25-byte IHDR chunk, so the fixed offsets below
    // are in range. Width sits at 16, after the signature, the chunk length and the chunk type.
    ASSERT_GT(image.size(), 33U);
    EXPECT_EQ(std::memcmp(image.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(be32(image, 16), sizes[i]);  // IHDR width
    EXPECT_EQ(be32(image, 20), sizes[i]);  // IHDR height
    EXPECT_EQ(image[24], 8);               // bit depth
    EXPECT_EQ(image[25], 6);               // colour type RGBA: 32 bits per pixel
  }
}

TEST(VersionBlock, StringsAndFixedVersion) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  ASSERT_GT(size, 0U);
  std::vector<std::uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // Query results point into block, so it must stay alive and unmoved while they are read.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // Each half packs two 16-bit numbers, the more significant one in the high word: 0 and 1 here, 7
  // and 0 below, together 0.1.7.0.
  EXPECT_EQ(fixed->dwFileVersionMS, (0U << 16) | 1U);
  EXPECT_EQ(fixed->dwFileVersionLS, (7U << 16) | 0U);

  const std::pair<const wchar_t*, const wchar_t*> strings[] = {
      {L"CompanyName", L"quorvane"},   {L"FileDescription", L"Quorvane"}, {L"FileVersion", L"0.1.7"},
      {L"ProductName", L"Quorvane"},   {L"ProductVersion", L"0.1.7"}};
  for (const auto& [name, expected] : strings) {
    wchar_t* value = nullptr;
    // The block name joins the language 0x0409, the value of kEnglishUs, and the Unicode code page
    // 0x04b0 (1200).
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length));
    EXPECT_EQ(std::wstring(value), expected);
  }
}

TEST(Manifest, RequiresCommonControlsSix) {
  const auto manifest = resource_bytes(nullptr, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
  const std::string text(manifest.begin(), manifest.end());
  EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos) << text;
  // The system activated it: comctl32 comes from the side-by-side store's version 6
  // assembly (Wine's copy reports 5.81 from DllGetVersion, so the path is what is checked),
  // and it has the version-6-only task dialog.
  HMODULE comctl = LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(comctl, nullptr);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(comctl, path, MAX_PATH);
  std::wstring lower(path);
  // Lower-cased first, because the search text below is lower case and the path's own case is not
  // fixed.
  for (auto& c : lower) c = static_cast<wchar_t>(towlower(c));
  EXPECT_NE(lower.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."), std::wstring::npos)
      << std::string(lower.begin(), lower.end());
  EXPECT_NE(GetProcAddress(comctl, "TaskDialogIndirect"), nullptr);
}

TEST(DefaultWindowIcon, FromTheExecutableAtTheSystemSize) {
  const auto icon = harbor::platform::load_default_window_icon();
  ASSERT_TRUE(icon.has_value());
  const int metric = GetSystemMetrics(SM_CXICON);
  const auto expected = static_cast<std::uint32_t>(metric < 1 ? 32 : metric);
  EXPECT_EQ(icon->width, expected);
  EXPECT_EQ(icon->height, static_cast<std::uint32_t>(GetSystemMetrics(SM_CYICON) < 1 ? 32 : GetSystemMetrics(SM_CYICON)));
  EXPECT_EQ(icon->rgba.size(), std::size_t{icon->width} * icon->height * 4);
}

TEST(DefaultWindowIcon, SizeZeroFallsBackTo32AndOtherSizesPickTheirImage) {
  // Zero and negative metrics must both end at 32; the other rows ask for sizes that the group
  // holds.
  for (const auto& [cx, cy, size] : {std::tuple{0, 0, 32U}, std::tuple{-5, 0, 32U}, std::tuple{48, 48, 48U},
                                     std::tuple{16, 16, 16U}, std::tuple{256, 256, 256U}}) {
    SCOPED_TRACE("metric " + std::to_string(cx) + " x " + std::to_string(cy));
    auto image = read_icon_resource(GetModuleHandleW(nullptr), cx, cy);
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image->width, size);
    EXPECT_EQ(image->height, size);
    // RGBA order and rows top to bottom: the tile at the left middle, the rounded corner clear.
    expect_tile_colour(pixel(*image, size * 3 / 32, size / 2));
    EXPECT_EQ(pixel(*image, 0, 0).a, 0);
    EXPECT_EQ(pixel(*image, size - 1, size - 1).a, 0);
    // The orange vane sits in the upper right quarter only.
    const Rgba vane = pixel(*image, size * 196 / 256, size * 70 / 256);
    EXPECT_GT(vane.r, 200);
    EXPECT_LT(vane.b, 100);
  }
}

TEST(DefaultWindowIcon, AlphaFromTheMaskWhenTheBitmapHasNone) {
  HMODULE module = load_test_module(L"harbor_mask_icon.dll");
  ASSERT_NE(module, nullptr);
  auto image = read_icon_resource(module, 32, 32);
  ASSERT_TRUE(image.ok()) << image.error().message;
  ASSERT_EQ(image->width, 32U);
  ASSERT_EQ(image->height, 32U);
  // The upper half is red and the lower half green, so rows returned bottom to top would swap the
  // colours. Columns 15 and 16 lie on either side of the mask's edge, which catches a shift by one
  // pixel or a reversed bit order.
  for (std::uint32_t y : {0U, 7U, 15U}) {
    const Rgba opaque = pixel(*image, 3, y);
    EXPECT_EQ(opaque.r, 255);
    EXPECT_EQ(opaque.g, 0);
    EXPECT_EQ(opaque.b, 0);
    EXPECT_EQ(opaque.a, 255) << "row " << y;
    EXPECT_EQ(pixel(*image, 15, y).a, 255);
    EXPECT_EQ(pixel(*image, 16, y).a, 0);
    EXPECT_EQ(pixel(*image, 31, y).a, 0);
  }
  for (std::uint32_t y : {16U, 31U}) {
    const Rgba opaque = pixel(*image, 0, y);
    EXPECT_EQ(opaque.r, 0);
    EXPECT_EQ(opaque.g, 255);
    EXPECT_EQ(opaque.b, 0);
    EXPECT_EQ(opaque.a, 255) << "row " << y;
    EXPECT_EQ(pixel(*image, 20, y).a, 0);
  }
  FreeLibrary(module);
}

TEST(DefaultWindowIcon, MissingResourceGivesNothingAndOneWarning) {
  HMODULE module = load_test_module(L"harbor_no_icon.dll");
  ASSERT_NE(module, nullptr);
  const auto error = read_icon_resource(module, 32, 32);
  ASSERT_FALSE(error.ok());
  // rfind limited to position 0 is a starts-with test. The rest of the message is left open here,
  // but the whole of it must return in the log record below.
  EXPECT_EQ(error.error().message.rfind("LoadImageW failed: ", 0), 0U) << error.error().message;

  struct Record {
    harbor::log::Level level;
    // Owned strings, because the sink receives views that need not outlive the call.
    std::string target, message;
  };
  std::vector<Record> records;
  auto old = harbor::log::set_sink([&](harbor::log::Level level, std::string_view target, std::string_view message) {
    records.push_back({level, std::string(target), std::string(message)});
  });
  const auto icon = load_window_icon_from(module, 0, 0);
  // The old sink goes back before any assertion: a failing ASSERT returns at once and would leave
  // a sink that refers to the destroyed records.
  harbor::log::set_sink(std::move(old));

  EXPECT_FALSE(icon.has_value());
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].level, harbor::log::Level::Warn);
  EXPECT_EQ(records[0].target, "harbor::image");
  EXPECT_EQ(records[0].message,
            "failed to load the default window icon from the application icon resource: " + error.error().message);
  FreeLibrary(module);
}

}  // namespace
