// The default window icon of this build, from the icon set the program carries (the Windows
// build gives this test the program's resources, the Linux build the embedded PNG set).
#include <gtest/gtest.h>

#include "harbor/platform/icon.h"
#include "harbor/support/log.h"

namespace {

TEST(DefaultWindowIcon, IsTheApplicationIconAt32Pixels) {
  int warnings = 0;
  auto old = harbor::log::set_sink([&](harbor::log::Level, std::string_view, std::string_view) { ++warnings; });
  const auto icon = harbor::platform::load_default_window_icon();
  harbor::log::set_sink(std::move(old));

  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(warnings, 0);
  // 32 is the large-icon size of Wine and the size chosen on Linux.
  ASSERT_EQ(icon->width, 32U);
  ASSERT_EQ(icon->height, 32U);
  ASSERT_EQ(icon->rgba.size(), 32U * 32U * 4U);
  auto at = [&](std::uint32_t x, std::uint32_t y, int channel) {
    return static_cast<int>(icon->rgba[(y * 32 + x) * 4 + static_cast<std::uint32_t>(channel)]);
  };
  // Left middle: the tile colour #245BD6, opaque (red first: the rows are RGBA).
  EXPECT_NEAR(at(3, 16, 0), 0x24, 2);
  EXPECT_NEAR(at(3, 16, 1), 0x5B, 2);
  EXPECT_NEAR(at(3, 16, 2), 0xD6, 2);
  EXPECT_EQ(at(3, 16, 3), 255);
  // The rounded corners are transparent; the vane is in the upper right (rows top to bottom).
  EXPECT_EQ(at(0, 0, 3), 0);
  EXPECT_EQ(at(31, 31, 3), 0);
  EXPECT_GT(at(24, 8, 0), 200);
  EXPECT_LT(at(24, 8, 2), 100);
}

}  // namespace
