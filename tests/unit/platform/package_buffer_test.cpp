/*
 * Appends patterned chunks to a PackageBuffer and compares what it holds with a plain vector, then
 * fills another buffer to its limit. The first test may announce a length before appending, and
 * calls finish before it compares and moves the buffer. The pattern seeds change between appends,
 * so misplaced chunks show.
 */
#include "harbor/platform/package_buffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using harbor::platform::PackageBuffer;

namespace {

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), seed);
  return v;
}

}  // namespace

// Many odd-sized chunks across several backing steps, with a declared length shorter and
// longer than the body: the bytes come back in order and the address never moves.
TEST(PackageBuffer, KeepsEveryChunkInPlace) {
  // 0 skips expect; 5 MiB is less than the 11 MiB or so appended; 64 MiB is above the buffer's own
  // 32 MiB limit.
  for (std::size_t declared : {std::size_t{0}, std::size_t{5} << 20, std::size_t{64} << 20}) {
    PackageBuffer buffer(32u << 20);
    if (declared) buffer.expect(declared);
    std::vector<std::uint8_t> all;
    const std::uint8_t* first = nullptr;
    for (std::size_t i = 0; all.size() < (11u << 20); ++i) {
      auto chunk = pattern(16381 + i % 7 * 4099, static_cast<std::uint8_t>(i));
      ASSERT_TRUE(buffer.append(chunk));
      all.insert(all.end(), chunk.begin(), chunk.end());
      if (!first) first = buffer.data();
      ASSERT_EQ(buffer.data(), first);
    }
    buffer.finish();
    ASSERT_EQ(buffer.size(), all.size());
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), all.begin())) << declared;

    PackageBuffer moved = std::move(buffer);
    EXPECT_EQ(moved.data(), first);
    EXPECT_EQ(moved.size(), all.size());
  }
}

TEST(PackageBuffer, RefusesBytesPastItsLimit) {
  PackageBuffer buffer(1000);
  ASSERT_TRUE(buffer.append(pattern(600, 1)));
  // 600 + 401 is one past the limit. The chunk is refused whole, so 400 more bytes still fit.
  EXPECT_FALSE(buffer.append(pattern(401, 2)));
  EXPECT_EQ(buffer.size(), 600u);
  ASSERT_TRUE(buffer.append(pattern(400, 3)));
  EXPECT_EQ(buffer.size(), 1000u);
  // The pattern wraps at 256: 3 + 399 = 402 is stored as 146.
  EXPECT_EQ(buffer.data()[999], static_cast<std::uint8_t>(3 + 399));
  EXPECT_TRUE(PackageBuffer(0).append({}));
}
