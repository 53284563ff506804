// The matcher of part lists made of fixed text and wildcards only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harbor/support/url_pattern/parser.h"

namespace harbor::support::url_pattern {

/// Where each named group matched (offset, length), or nothing.
using Captures = std::vector<std::optional<std::pair<std::size_t, std::size_t>>>;

/// A part list of fixed text and wildcards without modifiers, as a program of byte
/// instructions run over the input in lockstep (a Pike machine): all threads advance one
/// byte at a time, so a match costs O(input length x program length) whatever the
/// pattern, and the threads keep the priority order of the standard's regular expression
/// (a full wildcard takes the longest text, a segment wildcard the shortest), so the
/// groups come out as that expression captures them.
class WildcardProgram {
 public:
  WildcardProgram() = default;
  WildcardProgram(const std::vector<Part>& parts, char delimiter, bool ignore_case);

  /// Whether the program matches all of `input`; fills one slot per wildcard when asked.
  bool match(std::string_view input, Captures* captures) const;

 private:
  enum class Op : std::uint8_t { Byte, AnyByte, NotByte, Split, Jump, Save, Boundary, Match };
  struct Instruction {
    Op op;
    char byte = 0;           // Byte, NotByte
    std::uint32_t x = 0;     // Split (preferred), Jump: target; Save: slot
    std::uint32_t y = 0;     // Split: the other target
  };
  struct ThreadList;
  struct Scratch;

  bool match_single(std::string_view input, Captures* captures) const;
  enum class Walk { Match, NoMatch, OverBudget };
  Walk walk(std::string_view input, std::size_t part_index, std::size_t pos, std::size_t group, Captures* slots,
            std::size_t& budget) const;
  bool text_at(std::string_view input, std::size_t pos, std::string_view text) const;
  void emit_text(std::string_view text);
  void add_thread(ThreadList& list, std::uint32_t pc, const std::size_t* slots, std::size_t count, std::size_t pos,
                  std::string_view input, Scratch& scratch) const;

  // A list with one wildcard has one way to match: the text around it is fixed, and
  // most patterns are of this kind ("/*", "/app/:page"), so it skips the machine.
  struct Single {
    std::string head, tail;  // the fixed text before and after the wildcard
    bool full = false;
  };
  std::optional<Single> m_single;
  std::vector<Part> m_parts;  // for the bounded backtracking walk tried first
  char m_delimiter = 0;
  std::vector<Instruction> m_code;
  std::size_t m_slots = 0;  // two per wildcard: start and end
  bool m_ignore_case = false;
};

}  // namespace harbor::support::url_pattern
