// A decoded icon: what the context carries and the backends put on their windows.
#pragma once

#include <cstdint>
#include <vector>

namespace harbor {

/// RGBA pixels, rows top to bottom.
struct IconImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const IconImage&, const IconImage&) = default;
};

}  // namespace harbor
