// Names of value-parameterised cases made from their texts: readable, the same in every
// build, and only [A-Za-z0-9_] as Google Test and CTest want them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace harbor_test {

/// Letters and digits stay; every other byte becomes a word between underscores ("*" is
/// "_star_", other bytes "_xHH_"), so two different texts never give one name. The
/// parts are joined by "__"; an empty part is "_empty_".
inline std::string case_name(std::initializer_list<std::string_view> parts) {
  static constexpr struct {
    char c;
    const char* word;
  } kWords[] = {{'*', "star"}, {'?', "any"},   {'[', "set"},    {']', "end"}, {'!', "not"},  {'-', "dash"},
                {'/', "slash"}, {'.', "dot"},  {':', "colon"},  {'@', "at"},  {' ', "space"}, {'_', "underscore"}};
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (std::string_view part : parts) {
    if (!name.empty()) name += "__";
    if (part.empty()) name += "_empty_";
    for (unsigned char c : part) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        name += static_cast<char>(c);
        continue;
      }
      const char* word = nullptr;
      for (const auto& w : kWords)
        if (static_cast<unsigned char>(w.c) == c) word = w.word;
      name += '_';
      if (word) {
        name += word;
      } else {
        name += 'x';
        name += kHex[c >> 4];
        name += kHex[c & 15];
      }
      name += '_';
    }
  }
  return name;
}

}  // namespace harbor_test
