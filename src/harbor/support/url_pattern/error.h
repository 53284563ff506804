// The TypeError of the URL Pattern algorithms.
#pragma once

#include <string>
#include <utility>

namespace harbor::support::url_pattern {

// The standard's algorithms throw a TypeError from deep inside; this error travels to the
// public entry points (url_pattern.cpp), which turn it into a Result or a non-match.
struct PatternError {
  std::string message;
};

[[noreturn]] inline void fail(std::string message) { throw PatternError{std::move(message)}; }

}  // namespace harbor::support::url_pattern
