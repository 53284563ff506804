#include "harbor/platform/frameless.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace harbor::platform {

void PrintTo(HitCode code, std::ostream* out) { *out << "HitCode(" << static_cast<int>(code) << ")"; }

namespace {

constexpr Size kBand{8, 6};  // W = 8, H = 6: unequal, so a swapped width and height shows
constexpr Rect kChild{100, 200, 500, 600};

struct HitCase {
  const char* name;
  Point point;
  bool top_only;
  HitCode expected;
};

class ResizeBordersHitTest : public testing::TestWithParam<HitCase> {};

TEST_P(ResizeBordersHitTest, AnswersTheTableCode) {
  const HitCase& c = GetParam();
  EXPECT_EQ(resize_borders_hit_test(kChild, c.point, kBand, c.top_only), c.expected);
}

// Bands: left x < 108, right x >= 492, top y < 206, bottom y >= 594.
INSTANTIATE_TEST_SUITE_P(
    FourEdges, ResizeBordersHitTest,
    testing::Values(HitCase{"middle", {300, 400}, false, HitCode::Transparent},
                    HitCase{"left", {100, 400}, false, HitCode::Left},
                    HitCase{"left_last_pixel", {107, 400}, false, HitCode::Left},
                    HitCase{"left_just_inside", {108, 400}, false, HitCode::Transparent},
                    HitCase{"right_first_pixel", {492, 400}, false, HitCode::Right},
                    HitCase{"right_just_inside", {491, 400}, false, HitCode::Transparent},
                    HitCase{"top", {300, 200}, false, HitCode::Top},
                    HitCase{"top_last_pixel", {300, 205}, false, HitCode::Top},
                    HitCase{"top_just_inside", {300, 206}, false, HitCode::Transparent},
                    HitCase{"bottom", {300, 594}, false, HitCode::Bottom},
                    HitCase{"bottom_just_inside", {300, 593}, false, HitCode::Transparent},
                    HitCase{"top_left", {101, 201}, false, HitCode::TopLeft},
                    HitCase{"top_right", {499, 201}, false, HitCode::TopRight},
                    HitCase{"bottom_left", {101, 599}, false, HitCode::BottomLeft},
                    HitCase{"bottom_right", {499, 599}, false, HitCode::BottomRight}),
    [](const testing::TestParamInfo<HitCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    TopOnly, ResizeBordersHitTest,
    testing::Values(HitCase{"middle", {300, 400}, true, HitCode::Transparent},
                    HitCase{"top", {300, 203}, true, HitCode::Top},
                    HitCase{"top_within_left_band", {101, 201}, true, HitCode::Top},
                    HitCase{"top_within_right_band", {499, 201}, true, HitCode::Top},
                    HitCase{"below_top", {300, 206}, true, HitCode::Transparent},
                    HitCase{"left_edge", {100, 400}, true, HitCode::Transparent},
                    HitCase{"right_edge", {499, 400}, true, HitCode::Transparent},
                    HitCase{"bottom_edge", {300, 599}, true, HitCode::Transparent}),
    [](const testing::TestParamInfo<HitCase>& info) { return std::string(info.param.name); });

TEST(ResizeBordersHitCode, EveryBandCombinationOfTheTable) {
  // All sixteen combinations against the table: eight edges, the rest transparent.
  const std::vector<HitCode> expected = {
      HitCode::Transparent, HitCode::Left,        HitCode::Right,       HitCode::Transparent,
      HitCode::Top,         HitCode::TopLeft,     HitCode::TopRight,    HitCode::Transparent,
      HitCode::Bottom,      HitCode::BottomLeft,  HitCode::BottomRight, HitCode::Transparent,
      HitCode::Transparent, HitCode::Transparent, HitCode::Transparent, HitCode::Transparent};
  for (unsigned index = 0; index < 16; ++index) {
    const EdgeBands bands{(index & 1U) != 0, (index & 2U) != 0, (index & 4U) != 0, (index & 8U) != 0};
    EXPECT_EQ(resize_borders_hit_code(bands, false), expected[index]) << "index " << index;
    EXPECT_EQ(resize_borders_hit_code(bands, true), bands.top ? HitCode::Top : HitCode::Transparent)
        << "index " << index;
  }
}

TEST(ResizeBordersHitCode, CodesHaveTheSystemValues) {
  EXPECT_EQ(static_cast<int>(HitCode::Transparent), -1);
  EXPECT_EQ(static_cast<int>(HitCode::Caption), 2);
  EXPECT_EQ(static_cast<int>(HitCode::Left), 10);
  EXPECT_EQ(static_cast<int>(HitCode::Top), 12);
  EXPECT_EQ(static_cast<int>(HitCode::Bottom), 15);
  EXPECT_EQ(static_cast<int>(HitCode::BottomRight), 17);
  EXPECT_FALSE(is_edge(HitCode::Transparent));
  EXPECT_FALSE(is_edge(HitCode::Caption));
  EXPECT_FALSE(is_edge(HitCode::Client));
  EXPECT_TRUE(is_edge(HitCode::Left));
  EXPECT_TRUE(is_edge(HitCode::BottomRight));
}

TEST(ResizeBordersHitTest, NarrowWindowIsTransparentWhereTheSideBandsOverlap) {
  // 12 pixels wide, narrower than 2 x W: left band x < 8, right band x >= 4, both for 4..7.
  const Rect narrow{0, 0, 12, 300};
  EXPECT_EQ(resize_borders_hit_test(narrow, {2, 150}, kBand, false), HitCode::Left);
  EXPECT_EQ(resize_borders_hit_test(narrow, {4, 150}, kBand, false), HitCode::Transparent);
  EXPECT_EQ(resize_borders_hit_test(narrow, {7, 150}, kBand, false), HitCode::Transparent);
  EXPECT_EQ(resize_borders_hit_test(narrow, {8, 150}, kBand, false), HitCode::Right);
  // At the top, left + right + top is not a corner either.
  EXPECT_EQ(resize_borders_hit_test(narrow, {6, 1}, kBand, false), HitCode::Transparent);
  EXPECT_EQ(resize_borders_hit_test(narrow, {2, 1}, kBand, false), HitCode::TopLeft);
  // Top-only ignores the side bands.
  EXPECT_EQ(resize_borders_hit_test(narrow, {6, 1}, kBand, true), HitCode::Top);
  // A window lower than 2 x H: top and bottom overlap.
  const Rect low{0, 0, 300, 10};
  EXPECT_EQ(resize_borders_hit_test(low, {150, 5}, kBand, false), HitCode::Transparent);
  EXPECT_EQ(resize_borders_hit_test(low, {150, 2}, kBand, false), HitCode::Top);
}

TEST(ResizeBordersRegion, FourEdgesAndTopOnly) {
  const BorderRegion four = resize_borders_region({400, 300}, kBand, false);
  EXPECT_EQ(four.outer, (Rect{0, 0, 400, 300}));
  EXPECT_EQ(four.inner, (Rect{8, 6, 392, 294}));
  const BorderRegion top = resize_borders_region({400, 300}, kBand, true);
  EXPECT_EQ(top.outer, (Rect{0, 0, 400, 300}));
  EXPECT_EQ(top.inner, (Rect{0, 6, 400, 300}));
}

TEST(ResizeBordersRegion, FollowsTheParentUnlessMaximised) {
  EXPECT_EQ(resize_borders_size({1280, 800}, false), (Size{1280, 800}));
  EXPECT_EQ(resize_borders_size({1280, 800}, true), (Size{0, 0}));
}

struct FramelessCase {
  const char* name;
  Point point;
  bool shadow;
  std::optional<HitCode> expected;
};

class FramelessHitTest : public testing::TestWithParam<FramelessCase> {};

TEST_P(FramelessHitTest, AnswersOrLeavesItToTheSystem) {
  const FramelessCase& c = GetParam();
  EXPECT_EQ(frameless_hit_test(c.point, {400, 300}, kBand, c.shadow), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FramelessHitTest,
    testing::Values(
        // Shadow on: 0 <= y <= H and 0 <= x <= width, both ends included.
        FramelessCase{"shadow_top", {200, 0}, true, HitCode::Top},
        FramelessCase{"shadow_top_y_equals_h", {200, 6}, true, HitCode::Top},
        FramelessCase{"shadow_below_top", {200, 7}, true, std::nullopt},
        FramelessCase{"shadow_x_equals_width", {400, 3}, true, HitCode::Top},
        FramelessCase{"shadow_beyond_width", {401, 3}, true, std::nullopt},
        FramelessCase{"shadow_left_of_client", {-1, 3}, true, std::nullopt},
        FramelessCase{"shadow_above_client", {200, -1}, true, std::nullopt},
        FramelessCase{"shadow_left_edge_is_system_frame", {1, 150}, true, std::nullopt},
        // Shadow off: all four edges.
        FramelessCase{"no_shadow_middle", {200, 150}, false, std::nullopt},
        FramelessCase{"no_shadow_left", {1, 150}, false, HitCode::Left},
        FramelessCase{"no_shadow_bottom_right", {399, 299}, false, HitCode::BottomRight},
        FramelessCase{"no_shadow_top", {200, 0}, false, HitCode::Top}),
    [](const testing::TestParamInfo<FramelessCase>& info) { return std::string(info.param.name); });

TEST(FramelessClientArea, WholeWindowInsetOrWorkArea) {
  ClientAreaInput input;
  input.proposed = Rect{100, 50, 1380, 850};
  input.work_area = Rect{0, 0, 1920, 1040};
  input.frame_thickness = 8;
  input.top_inset = 1;

  input.shadow = false;
  EXPECT_EQ(frameless_client_area(input), input.proposed);

  input.shadow = true;
  EXPECT_EQ(frameless_client_area(input), (Rect{108, 51, 1372, 842}));

  // Maximised: the work area, with or without the shadow (the proposed rectangle overhangs).
  input.maximised = true;
  input.proposed = Rect{-8, -8, 1928, 1048};
  EXPECT_EQ(frameless_client_area(input), input.work_area);
  input.shadow = false;
  EXPECT_EQ(frameless_client_area(input), input.work_area);
}

TEST(FramelessClientArea, TopInsetDependsOnTheBuild) {
  EXPECT_EQ(frameless_top_inset(19045, 96), 0);
  EXPECT_EQ(frameless_top_inset(21999, 192), 0);
  EXPECT_EQ(frameless_top_inset(22000, 96), 1);
  EXPECT_EQ(frameless_top_inset(22621, 144), 2);  // 1.5 rounds up
  EXPECT_EQ(frameless_top_inset(22621, 192), 2);
  EXPECT_EQ(frameless_top_inset(22621, 120), 1);  // 1.25
}

TEST(WindowPlacement, CentredInTheWorkAreaAtScale) {
  // 150 %: 1280 x 800 logical is 1920 x 1200 physical; the minimum 800 x 600 is 1200 x 900.
  EXPECT_EQ(to_physical(1280.0, 1.5), 1920U);
  EXPECT_EQ(to_physical(800.0, 1.5), 1200U);
  EXPECT_EQ(to_physical(600.0, 1.5), 900U);
  EXPECT_EQ(to_physical(1280.0, 1.25), 1600U);
  EXPECT_EQ(to_physical(0.5, 1.0), 1U);  // rounds half away from zero
  EXPECT_EQ(to_physical(-4.0, 1.0), 0U);
  EXPECT_EQ(to_physical(1e12, 1.0), 4294967295U);

  // A 2560 x 1600 monitor with a 48-pixel taskbar at the bottom.
  EXPECT_EQ(center_in_work_area(Rect{0, 0, 2560, 1552}, {1920, 1200}), (Point{320, 176}));
  // Odd remainders are truncated; a work area not at the origin is offset.
  EXPECT_EQ(center_in_work_area(Rect{100, 40, 1101, 741}, {800, 600}), (Point{100 + 100, 40 + 50}));
  // A window larger than the work area starts before it.
  EXPECT_EQ(center_in_work_area(Rect{0, 0, 1000, 700}, {1200, 900}), (Point{-100, -100}));
}

// A laptop's work area (1366 x 728 under a 40-pixel panel) and larger windows: the size is
// cut first, never below the minimum, then the corner moves into the area.
TEST(WindowPlacement, FirstPlacementFitsTheWorkArea) {
  const Rect work{0, 0, 1366, 728};
  struct Case {
    const char* name;
    Point origin;
    Size outer, minimum;
    Rect expected;
  };
  const Case cases[] = {
      {"fits_unchanged", {283, 64}, {800, 600}, {800, 600}, {283, 64, 1083, 664}},
      {"too_wide_and_high", {-117, -36}, {1600, 800}, {800, 600}, {0, 0, 1366, 728}},
      {"minimum_higher_than_the_area", {0, -236}, {1920, 1200}, {1200, 900}, {0, 0, 1366, 900}},
      {"off_the_right_and_bottom", {1000, 500}, {800, 600}, {800, 600}, {566, 128, 1366, 728}},
      {"off_the_left_and_top", {-50, -20}, {800, 600}, {0, 0}, {0, 0, 800, 600}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fit_in_work_area(work, c.origin, c.outer, c.minimum), c.expected) << c.name;
  // A work area that does not start at the desktop's origin (a second monitor, a left panel).
  EXPECT_EQ(fit_in_work_area(Rect{1920, 40, 3840, 1080}, Point{1800, 0}, Size{2560, 1600}, Size{1600, 1200}),
            (Rect{1920, 40, 3840, 1240}));
}

TEST(WindowPlacement, PackedPointKeepsNegativeCoordinates) {
  EXPECT_EQ(pack_point({0x12, 0x34}), 0x00340012U);
  EXPECT_EQ(pack_point({1919, 1079}), (1079U << 16) | 1919U);
  // A monitor left of the primary one: x = -1 is 0xFFFF in the low word, y stays intact.
  EXPECT_EQ(pack_point({-1, 5}), 0x0005FFFFU);
  EXPECT_EQ(pack_point({3, -2}), 0xFFFE0003U);
}

}  // namespace
}  // namespace harbor::platform
