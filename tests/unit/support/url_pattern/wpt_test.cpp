// The web-platform-tests URL Pattern data (urlpatterntestdata.json), read in place. Every
// case runs; the ones this engine is known to fail are listed with their reason in
// known_failures.inc, and any other failure, or a pass count below the floor, fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harbor/shared/json.h"
#include "harbor/support/url_pattern.h"

namespace harbor::support {
namespace {

// One case this engine is expected to fail. The key must equal, byte for byte, the text that the
// test below dumps from a case's pattern and inputs; a key that differs leaves the failure
// unexpected.
struct KnownFailure {
  const char* key;
  const char* reason;
};

#include "known_failures.inc"  // kKnownFailures, kPassFloor

// The order matters: an index from 0 to 7 means the same component here, in init_from, in
// pattern_component and in result_component.
const char* const kComponents[] = {"protocol", "username", "password", "hostname",
                                   "port",     "pathname", "search",   "hash"};

UrlPatternInit init_from(const JsonValue& object) {
  UrlPatternInit init;
  std::optional<std::string>* fields[] = {&init.protocol, &init.username, &init.password, &init.hostname,
                                          &init.port,     &init.pathname, &init.search,   &init.hash};
  for (std::size_t i = 0; i < 8; ++i) {
    // An absent key leaves the field unset, which is not the same as an empty string. A value that
    // is not a string throws, and the test loop turns that into a failed case.
    if (object.contains(kComponents[i])) *fields[i] = object[kComponents[i]].get<std::string>();
  }
  if (object.contains("baseURL")) init.base_url = object["baseURL"].get<std::string>();
  return init;
}

const std::string& pattern_component(const UrlPattern& pattern, std::size_t i) {
  switch (i) {
    case 0:
      return pattern.protocol();
    case 1:
      return pattern.username();
    case 2:
      return pattern.password();
    case 3:
      return pattern.hostname();
    case 4:
      return pattern.port();
    case 5:
      return pattern.pathname();
    case 6:
      return pattern.search();
    // Index 7, and anything above it, ends here; the callers stay below 8.
    default:
      return pattern.hash();
  }
}

// The reference points into `result`, which must outlive it. The index is not checked, so it has
// to be below 8.
const UrlPatternComponentResult& result_component(const UrlPatternResult& result, std::size_t i) {
  const UrlPatternComponentResult* all[] = {&result.protocol, &result.username, &result.password, &result.hostname,
                                            &result.port,     &result.pathname, &result.search,   &result.hash};
  return *all[i];
}

// A missing field counts as an empty list.
bool listed(const JsonValue& entry, const char* field, const char* component) {
  if (!entry.contains(field)) return false;
  for (const auto& item : entry[field]) {
    if (item == component) return true;
  }
  return false;
}

// The expected pattern string of a component the case does not spell out, as the WPT
// harness derives it.
std::string derived_component(const JsonValue& entry, std::size_t i) {
  const std::string component = kComponents[i];
  static const JsonValue none;
  // Indexing an empty array is undefined, so a pattern without arguments uses a null value
  // instead. Null is not an object, so the checks on `first` below all fall through.
  const JsonValue& first = entry["pattern"].empty() ? none : entry["pattern"][0];
  if (listed(entry, "exactly_empty_components", kComponents[i])) return "";
  // An empty string does not return here but goes on to the rules below; a component that must
  // stay empty is named in exactly_empty_components, tested just before.
  if (first.is_object() && first.contains(component) && !first[component].get<std::string>().empty()) {
    return first[component].get<std::string>();
  }
  // The components that come before each one in a URL. If the pattern object names one of them,
  // the later component is a wildcard and takes nothing from the base URL. With a pathname and a
  // baseURL given, hostname still comes from the base, but search is "*" because pathname precedes
  // it.
  static const std::map<std::string, std::vector<std::string>> earlier = {
      {"protocol", {}},
      {"username", {}},
      {"password", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}}};
  if (first.is_object()) {
    for (const auto& c : earlier.at(component)) {
      // Presence alone decides, so an earlier component given as an empty string also stops the
      // inheritance.
      if (first.contains(c)) return "*";
    }
  }
  std::optional<std::string> base;
  if (first.is_object() && first.contains("baseURL")) base = first["baseURL"].get<std::string>();
  // A base URL passed as the second argument replaces one found in the object.
  if (entry["pattern"].size() > 1 && entry["pattern"][1].is_string()) base = entry["pattern"][1].get<std::string>();
  // Username and password are never inherited, so they end as "*" even with a base URL.
  if (base && component != "username" && component != "password") {
    auto url = Url::parse(*base);
    // This text is returned as the expected value, so a bad base shows up in the message of the
    // mismatch.
    if (!url) return "<unparsable base URL>";
    if (component == "protocol") return url->scheme();
    if (component == "hostname") return url->hostname();
    if (component == "port") return url->port();
    if (component == "pathname") return url->pathname();
    // The pattern's component has no leading "?", so "?a=b" becomes "a=b". The empty check is
    // needed because substr(1) throws on an empty string; hash is treated the same way.
    if (component == "search") return url->search().empty() ? "" : url->search().substr(1);
    if (component == "hash") return url->hash().empty() ? "" : url->hash().substr(1);
  }
  return "*";
}

// Keeps a group without a value apart from one that matched empty text: group 0 holding "a" and
// group 1 unset give {0:"a" 1:undefined }.
std::string show_groups(const std::map<std::string, std::optional<std::string>>& groups) {
  std::string out = "{";
  for (const auto& [name, value] : groups) {
    out += name + ":" + (value ? "\"" + *value + "\"" : "undefined") + " ";
  }
  return out + "}";
}

// Runs one case; returns the first difference, or "" when the case passes.
std::string run_case(const JsonValue& entry) {
  const JsonValue& args = entry["pattern"];
  std::optional<UrlPatternOptions> options;
  // A trailing object is taken as options only when something precedes it; a lone object is the
  // pattern itself.
  if (!args.empty() && args.back().is_object() && args.size() > 1) {
    options = UrlPatternOptions{args.back().value("ignoreCase", false)};
  }
  // Counts the arguments without the options. For a pattern string followed by options this is 1;
  // at 2, the options object would be read as a base URL string and throw.
  const std::size_t positional = args.size() - (options ? 1 : 0);
  std::optional<Result<UrlPattern>> made;
  if (positional >= 1 && args[0].is_string()) {
    std::optional<std::string> base;
    if (positional >= 2) base = args[1].get<std::string>();
    made.emplace(UrlPattern::parse(args[0].get<std::string>(), base, options.value_or(UrlPatternOptions{})));
  } else {
    made.emplace(
        UrlPattern::parse(args.empty() ? UrlPatternInit{} : init_from(args[0]), options.value_or(UrlPatternOptions{})));
  }
  // expected_obj is either the string "error" or an object of components. When an error is
  // expected, the case ends here whichever way construction went.
  const bool expect_error = entry.contains("expected_obj") && entry["expected_obj"] == "error";
  if (expect_error) return made->ok() ? "constructed, expected a TypeError" : "";
  if (!made->ok()) return "constructor failed: " + made->error().message;
  const UrlPattern& pattern = made->value();

  for (std::size_t i = 0; i < 8; ++i) {
    std::string expected;
    // A component spelled out in the data wins; the derived value only fills the gaps.
    if (entry.contains("expected_obj") && entry["expected_obj"].contains(kComponents[i])) {
      expected = entry["expected_obj"][kComponents[i]].get<std::string>();
    } else {
      expected = derived_component(entry, i);
    }
    if (pattern_component(pattern, i) != expected) {
      return std::string(kComponents[i]) + " pattern is \"" + pattern_component(pattern, i) + "\", expected \"" +
             expected + "\"";
    }
  }

  // A case without inputs checks construction only.
  if (!entry.contains("inputs")) return "";
  const JsonValue& inputs = entry["inputs"];
  std::optional<UrlPatternResult> result;
  bool tested = false;
  // An empty input list is matched as an init with no fields set.
  if (inputs.empty() || inputs[0].is_object()) {
    UrlPatternInit init = inputs.empty() ? UrlPatternInit{} : init_from(inputs[0]);
    tested = pattern.test(init);
    result = pattern.exec(init);
  } else {
    std::optional<std::string> base;
    if (inputs.size() > 1) base = inputs[1].get<std::string>();
    const std::string input = inputs.empty() ? "" : inputs[0].get<std::string>();
    tested = pattern.test(input, base);
    result = pattern.exec(input, base);
    // With no base, an input that parses alone is also given to the Url overload, which must agree
    // with the string one. Relative input does not parse and skips this.
    if (!base) {
      if (auto url = Url::parse(input); url && pattern.test(url.value()) != tested) return "test(Url) disagrees";
    }
  }
  // Only an object means that a match is expected; a missing key and null both mean no match.
  const JsonValue expected = entry.value("expected_match", JsonValue());
  if (tested != expected.is_object()) return std::string("test() returned ") + (tested ? "true" : "false");
  if (result.has_value() != expected.is_object()) return "exec() disagrees with test()";
  // By now test(), exec() and the data agree, so an empty result is a correct refusal.
  if (!result) return "";
  for (std::size_t i = 0; i < 8; ++i) {
    UrlPatternComponentResult want;
    if (expected.contains(kComponents[i])) {
      want.input = expected[kComponents[i]]["input"].get<std::string>();
      for (const auto& [name, value] : expected[kComponents[i]]["groups"].items()) {
        // JSON null stands for a group that took no part. It becomes nullopt, which compares
        // unequal to an empty string.
        want.groups[name] = value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
      }
    } else if (!listed(entry, "exactly_empty_components", kComponents[i])) {
      want.groups["0"] = "";
    }
    const UrlPatternComponentResult& got = result_component(*result, i);
    if (got.input != want.input || got.groups != want.groups) {
      return std::string("exec() ") + kComponents[i] + " is \"" + got.input + "\" " + show_groups(got.groups) +
             ", expected \"" + want.input + "\" " + show_groups(want.groups);
    }
  }
  return "";
}

// The data holds lone surrogates ("\uD83D \uDEB2"), which the browser's binding turns into
// U+FFFD on the way to a USVString; nlohmann refuses them, so they become "\uFFFD" first.
std::string replace_lone_surrogates(const std::string& json) {
  auto hex_at = [&](std::size_t i) -> long {
    if (i + 6 > json.size() || json[i] != '\\' || json[i + 1] != 'u') return -1;
    return std::strtol(json.substr(i + 2, 4).c_str(), nullptr, 16);
  };
  std::string out;
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\\') {
      out.push_back(json[i]);
      continue;
    }
    const long unit = hex_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const long next = hex_at(i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // A valid pair is two escapes of six characters, copied whole. The index moves by 11
        // because the loop adds one more.
        out += json.substr(i, 12);
        i += 11;
      } else {
        // Only the high surrogate's six characters are consumed, so whatever follows is examined
        // on its own. A high and a low one with a space between them give two replacements.
        out += "\\uFFFD";
        i += 5;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out += json.substr(i, 2);  // any other escape, kept whole so an escaped backslash stays literal
      ++i;
    }
  }
  return out;
}

// Calls with arguments this API cannot express, all of which the standard refuses: an init
// together with a separate base URL string, or options before the base URL.
bool inexpressible(const JsonValue& entry) {
  auto refused_shape = [](const JsonValue& args) {
    // The first test catches an object followed by a string, the second a string, an options
    // object and then a further argument.
    return (args.size() > 1 && args[0].is_object() && args[1].is_string()) || (args.size() > 2 && args[1].is_object());
  };
  return refused_shape(entry["pattern"]) || (entry.contains("inputs") && refused_shape(entry["inputs"]));
}

TEST(UrlPatternWpt, ConformanceData) {
  std::ifstream file(std::string(HARBOR_WPT_DIR) + "/urlpatterntestdata.json", std::ios::binary);
  ASSERT_TRUE(file) << "cannot open urlpatterntestdata.json in " << HARBOR_WPT_DIR;
  std::stringstream text;
  text << file.rdbuf();
  // The replacement must come before parsing, since the parser would throw on the first lone
  // surrogate and no case would run.
  const JsonValue cases = JsonValue::parse(replace_lone_surrogates(text.str()));
  ASSERT_TRUE(cases.is_array());

  std::map<std::string, std::string> known;
  for (const auto& failure : kKnownFailures) known[failure.key] = failure.reason;

  std::size_t passed = 0, total = 0, skipped = 0;
  std::vector<std::string> unexpected, known_seen, fixed;
  for (const auto& entry : cases) {
    // Elements that are not cases are left out of every count.
    if (!entry.is_object() || !entry.contains("pattern")) continue;
    // Compact and ASCII only, for example [["/a"],["/b"]]. A case without inputs gets the same key
    // as one with an empty list, and cases with equal keys share one known-failure entry.
    const std::string key =
        JsonValue::array({entry["pattern"], entry.value("inputs", JsonValue::array())}).dump(-1, ' ', true);
    if (inexpressible(entry)) {
      // Skipped before the total is raised, so these cases affect neither the printed ratio nor
      // the floor.
      ++skipped;
      continue;
    }
    ++total;
    std::string failure;
    // Data of an unexpected shape fails its own case instead of ending the whole run.
    try {
      failure = run_case(entry);
    } catch (const std::exception& e) {
      failure = std::string("case not readable: ") + e.what();
    }
    const auto it = known.find(key);
    if (failure.empty()) {
      ++passed;
      // A listed case that passes is reported but does not fail the test.
      if (it != known.end()) fixed.push_back(key);
    } else if (it != known.end()) {
      known_seen.push_back(key + "\n      " + failure + "\n      (" + it->second + ")");
    } else {
      unexpected.push_back(key + "\n      " + failure);
    }
  }

  std::cout << "urlpatterntestdata: " << passed << " of " << total << " passed";
  if (skipped) std::cout << " (" << skipped << " not expressible through this API)";
  std::cout << "\n";
  for (const auto& line : known_seen) std::cout << "  known failure: " << line << "\n";
  for (const auto& line : fixed) std::cout << "  now passes, drop from known_failures.inc: " << line << "\n";
  // These failures are not fatal, so one run reports them all.
  for (const auto& line : unexpected) ADD_FAILURE() << "unexpected failure: " << line;
  // Listed failures do not fail the test by themselves, so the floor is what stops the pass count
  // from sinking as entries are added to the list.
  EXPECT_GE(passed, kPassFloor);
}

}  // namespace
}  // namespace harbor::support
