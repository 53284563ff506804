// Semantic versions (https://semver.org/ 2.0.0) with their precedence rules.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "harbor/support/result.h"

namespace harbor::support {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated pre-release identifiers
  std::vector<std::string> build;  // build metadata; no part of precedence

  std::string to_string() const;

  /// Precedence: build metadata is ignored, a pre-release sorts before its release.
  friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
  /// Equal precedence (build metadata ignored).
  friend bool operator==(const SemanticVersion& a, const SemanticVersion& b) {
    return (a <=> b) == std::strong_ordering::equal;
  }
};

/// Strict parse of "MAJOR.MINOR.PATCH[-pre][+build]".
Result<SemanticVersion> parse_version(std::string_view text);

}  // namespace harbor::support
