// Shell-style globs over labels: "*", "?", "**" as a whole "/"-separated component,
// bracket sets; matched against the whole text, case-sensitively.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "harbor/support/result.h"

namespace harbor::support {

/// A compiled glob. Immutable and cheap to copy (the compiled form is shared), so grants
/// that hold globs can be copied into a decision's answer without recompiling anything.
class WindowGlob {
 public:
  /// True when the glob matches all of `label`.
  bool matches(std::string_view label) const;
  /// The text the glob was compiled from.
  const std::string& source() const;

 private:
  friend Result<WindowGlob> compile_glob_pattern(std::string_view pattern);
  struct Compiled;
  explicit WindowGlob(std::shared_ptr<const Compiled> compiled) : m_compiled(std::move(compiled)) {}
  std::shared_ptr<const Compiled> m_compiled;
};

/// Compiles a glob. Syntax errors: an unclosed or empty bracket set, and "**" that is
/// not a whole component (anything but "/" beside it, or a third "*").
Result<WindowGlob> compile_glob_pattern(std::string_view pattern);

}  // namespace harbor::support
