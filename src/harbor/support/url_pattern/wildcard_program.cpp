// The Pike machine of part lists made of fixed text and wildcards.
#include "harbor/support/url_pattern/wildcard_program.h"

#include <algorithm>
#include <limits>

namespace harbor::support::url_pattern {

namespace {

constexpr std::size_t kUnset = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kMaxWalkedParts = 64;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

// The threads of one input position, in priority order, with each thread's slots; a
// program counter is added once per position (`stamp` records at which).
// The buffers of add_thread, kept across its calls.
struct WildcardProgram::Scratch {
  struct Pending {
    std::uint32_t pc;
    std::size_t slots_at;  // offset in saved
  };
  std::vector<Pending> stack;
  std::vector<std::size_t> saved;    // the slots of each pending branch
  std::vector<std::size_t> current;  // the slots of the branch followed
};

struct WildcardProgram::ThreadList {
  std::vector<std::uint32_t> pcs;
  std::vector<std::size_t> slots;  // the kept slots of each program counter
  std::vector<std::size_t> stamp;  // position + 1 of the last addition, per program counter
};

WildcardProgram::WildcardProgram(const std::vector<Part>& parts, char delimiter, bool ignore_case)
    : m_parts(parts), m_delimiter(delimiter), m_ignore_case(ignore_case) {
  if (std::count_if(parts.begin(), parts.end(), [](const Part& p) { return p.type != PartType::FixedText; }) == 1) {
    Single single;
    bool after = false;
    for (const Part& part : parts) {
      if (part.type == PartType::FixedText) {
        (after ? single.tail : single.head) += part.value;
        continue;
      }
      single.head += part.prefix;
      single.tail += part.suffix;
      single.full = part.type == PartType::FullWildcard;
      after = true;
    }
    m_single = std::move(single);
  }
  for (const Part& part : parts) {
    if (part.type == PartType::FixedText) {
      emit_text(part.value);
      continue;
    }
    emit_text(part.prefix);
    const auto start_slot = static_cast<std::uint32_t>(m_slots);
    m_code.push_back({Op::Save, 0, start_slot});
    const auto loop = static_cast<std::uint32_t>(m_code.size());
    if (part.type == PartType::FullWildcard) {
      // ".*": take one more byte first, leave after.
      m_code.push_back({Op::Split, 0, loop + 1, loop + 3});
      m_code.push_back({Op::AnyByte});
      m_code.push_back({Op::Jump, 0, loop});
    } else {
      // "[^d]+?": one byte, then leave first, take more after.
      m_code.push_back(delimiter != 0 ? Instruction{Op::NotByte, delimiter} : Instruction{Op::AnyByte});
      m_code.push_back({Op::Split, 0, loop + 2, loop});
    }
    // A wildcard ends between code points only.
    m_code.push_back({Op::Boundary});
    m_code.push_back({Op::Save, 0, start_slot + 1});
    m_slots += 2;
    emit_text(part.suffix);
  }
  m_code.push_back({Op::Match});
}

void WildcardProgram::emit_text(std::string_view text) {
  for (char c : text) m_code.push_back({Op::Byte, m_ignore_case ? ascii_lower(c) : c});
}

// Follows the instructions that consume nothing from `pc`, depth first in priority order
// (an explicit stack: the chain can be as long as the program), and adds the threads that
// wait for a byte or for the end.
void WildcardProgram::add_thread(ThreadList& list, std::uint32_t pc, const std::size_t* slots, std::size_t count,
                                 std::size_t pos, std::string_view input, Scratch& scratch) const {
  auto& stack = scratch.stack;
  auto& saved = scratch.saved;
  auto& current = scratch.current;
  saved.assign(slots, slots + count);
  stack.assign(1, {pc, 0});
  current.resize(count);
  while (!stack.empty()) {
    const Scratch::Pending next = stack.back();
    stack.pop_back();
    std::copy_n(saved.begin() + static_cast<std::ptrdiff_t>(next.slots_at), count, current.begin());
    saved.resize(next.slots_at);
    std::uint32_t at = next.pc;
    for (;;) {
      if (list.stamp[at] == pos + 1) break;
      list.stamp[at] = pos + 1;
      const Instruction& in = m_code[at];
      if (in.op == Op::Jump) {
        at = in.x;
      } else if (in.op == Op::Split) {
        stack.push_back({in.y, saved.size()});
        saved.insert(saved.end(), current.begin(), current.end());
        at = in.x;
      } else if (in.op == Op::Save) {
        if (count != 0) current[in.x] = pos;
        ++at;
      } else if (in.op == Op::Boundary) {
        if (pos < input.size() && is_continuation(input[pos])) break;
        ++at;
      } else {
        list.pcs.push_back(at);
        std::copy(current.begin(), current.end(), list.slots.begin() + static_cast<std::ptrdiff_t>(at * count));
        break;
      }
    }
  }
}

bool WildcardProgram::match_single(std::string_view input, Captures* captures) const {
  const Single& s = *m_single;
  if (input.size() < s.head.size() + s.tail.size()) return false;
  auto same = [&](std::size_t at, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = m_ignore_case ? ascii_lower(input[at + i]) : input[at + i];
      const char t = m_ignore_case ? ascii_lower(text[i]) : text[i];
      if (c != t) return false;
    }
    return true;
  };
  const std::size_t start = s.head.size();
  const std::size_t end = input.size() - s.tail.size();
  if (!same(0, s.head) || !same(end, s.tail)) return false;
  if (end < input.size() && is_continuation(input[end])) return false;
  if (!s.full) {
    if (end == start) return false;
    if (m_delimiter != 0 && input.substr(start, end - start).find(m_delimiter) != std::string_view::npos) return false;
  }
  if (captures) captures->assign(1, std::make_pair(start, end - start));
  return true;
}

bool WildcardProgram::text_at(std::string_view input, std::size_t pos, std::string_view text) const {
  if (input.size() - pos < text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = input[pos + i];
    if (c != text[i] && !(m_ignore_case && ascii_lower(c) == ascii_lower(text[i]))) return false;
  }
  return true;
}

// Depth-first walk in the order the regular expression backtracks, until `budget` ends
// tried run out: most inputs are decided in a few steps per byte, without the machine.
WildcardProgram::Walk WildcardProgram::walk(std::string_view input, std::size_t part_index, std::size_t pos,
                                            std::size_t group, Captures* slots, std::size_t& budget) const {
  if (part_index == m_parts.size()) return pos == input.size() ? Walk::Match : Walk::NoMatch;
  const Part& part = m_parts[part_index];
  if (part.type == PartType::FixedText) {
    if (!text_at(input, pos, part.value)) return Walk::NoMatch;
    return walk(input, part_index + 1, pos + part.value.size(), group, slots, budget);
  }
  if (!text_at(input, pos, part.prefix)) return Walk::NoMatch;
  const std::size_t start = pos + part.prefix.size();
  auto attempt = [&](std::size_t end) {
    if (budget == 0) return Walk::OverBudget;
    --budget;
    if ((end < input.size() && is_continuation(input[end])) || !text_at(input, end, part.suffix)) return Walk::NoMatch;
    if (slots) (*slots)[group] = std::make_pair(start, end - start);
    return walk(input, part_index + 1, end + part.suffix.size(), group + 1, slots, budget);
  };
  if (part.type == PartType::FullWildcard) {
    for (std::size_t end = input.size();; --end) {
      const Walk result = attempt(end);
      if (result != Walk::NoMatch) return result;
      if (end == start) break;
    }
  } else {
    for (std::size_t end = start + 1; end <= input.size(); ++end) {
      if (m_delimiter != 0 && input[end - 1] == m_delimiter) break;
      const Walk result = attempt(end);
      if (result != Walk::NoMatch) return result;
    }
  }
  return Walk::NoMatch;
}

bool WildcardProgram::match(std::string_view input, Captures* captures) const {
  if (m_single) return match_single(input, captures);
  // A few tries per byte; a walk needing more than that (it can need a power of the
  // input's length) is left to the machine, and so are long lists (the walk recurses
  // once per part).
  if (m_parts.size() <= kMaxWalkedParts) {
    std::size_t budget = 4 * input.size() + 4 * m_parts.size() + 16;
    if (captures) captures->assign(m_slots / 2, std::nullopt);
    const Walk walked = walk(input, 0, 0, 0, captures, budget);
    if (walked != Walk::OverBudget) return walked == Walk::Match;
  }
  // Without captures no slot is kept at all.
  const std::size_t slots = captures ? m_slots : 0;
  // Reused by every match on this thread: a match then allocates nothing once warm.
  thread_local ThreadList lists[2];
  thread_local Scratch scratch;
  for (ThreadList& list : lists) {
    list.pcs.clear();
    list.slots.assign(m_code.size() * slots, kUnset);
    list.stamp.assign(m_code.size(), 0);
  }
  const std::vector<std::size_t> initial(slots, kUnset);
  add_thread(lists[0], 0, initial.data(), slots, 0, input, scratch);
  for (std::size_t pos = 0; pos < input.size(); ++pos) {
    ThreadList& now = lists[pos % 2];
    ThreadList& next = lists[(pos + 1) % 2];
    next.pcs.clear();
    const char c = m_ignore_case ? ascii_lower(input[pos]) : input[pos];
    for (std::uint32_t pc : now.pcs) {
      const Instruction& in = m_code[pc];
      const bool takes = in.op == Op::AnyByte || (in.op == Op::Byte && in.byte == c) ||
                         (in.op == Op::NotByte && in.byte != input[pos]);
      if (takes) add_thread(next, pc + 1, now.slots.data() + pc * slots, slots, pos + 1, input, scratch);
    }
    if (next.pcs.empty()) return false;
  }
  const ThreadList& last = lists[input.size() % 2];
  for (std::uint32_t pc : last.pcs) {
    if (m_code[pc].op != Op::Match) continue;
    if (captures) {
      captures->assign(m_slots / 2, std::nullopt);
      const std::size_t* s = last.slots.data() + pc * slots;
      for (std::size_t g = 0; g < m_slots / 2; ++g) {
        if (s[2 * g] != kUnset && s[2 * g + 1] != kUnset) (*captures)[g] = std::make_pair(s[2 * g], s[2 * g + 1] - s[2 * g]);
      }
    }
    return true;
  }
  return false;
}

}  // namespace harbor::support::url_pattern
