// The web-platform-tests URL data, read in place: urltestdata.json (parsing),
// setters_tests.json (the API setters) and toascii.json (hosts through domain to ASCII).
// Each suite must keep at least the pass count recorded in the known-failure file of the
// IDNA library in use, and only the cases listed there may fail.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "harbor/support/idna.h"
#include "harbor/shared/json.h"
#include "harbor/support/url.h"

namespace {

using harbor::JsonValue;
using harbor::support::Url;

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

JsonValue load_wpt(const char* name) {
  const std::string text = read_text(std::string(HARBOR_WPT_DIR) + "/" + name);
  JsonValue data = JsonValue::parse(text, nullptr, false);
  EXPECT_FALSE(data.is_discarded()) << "cannot read " << name;
  return data;
}

// The known-failure file sits beside this source. HARBOR_WPT_DIR carries the drive prefix
// the host's root has (Z: under Wine), which this file's absolute path lacks.
std::string known_failure_path() {
  const std::string wpt = HARBOR_WPT_DIR;
  const std::string prefix = wpt.substr(0, wpt.find('/'));
  std::string here = __FILE__;
  here = here.substr(0, here.find_last_of("/\\") + 1);
  std::string library(harbor::support::idna_library_name());
  for (char& c : library) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return prefix + here + "known_failures_" + library + ".txt";
}

// Lines "floor <suite> <count>" and "known <suite> <case name>"; "#" starts a comment.
struct KnownFailures {
  std::map<std::string, int> floors;
  std::map<std::string, std::set<std::string>> cases;
};

const KnownFailures& known_failures() {
  static const KnownFailures known = [] {
    KnownFailures k;
    std::istringstream lines(read_text(known_failure_path()));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      const auto first = line.find(' ');
      const auto second = line.find(' ', first + 1);
      if (first == std::string::npos || second == std::string::npos) continue;
      const std::string kind = line.substr(0, first);
      const std::string suite = line.substr(first + 1, second - first - 1);
      const std::string rest = line.substr(second + 1);
      if (kind == "floor") k.floors[suite] = std::stoi(rest);
      if (kind == "known") k.cases[suite].insert(rest);
    }
    return k;
  }();
  return known;
}

// Case names keep to one line: control characters and DEL are written as \xNN.
std::string printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '\\') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += c == '\\' ? std::string("\\\\") : std::string("\\x") + kHex[b >> 4] + kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// Collects one suite's outcome and checks it against the floor and the known failures.
class Tally {
 public:
  explicit Tally(std::string suite) : m_suite(std::move(suite)) {}

  void record(const std::string& name, const std::vector<std::string>& mismatches) {
    ++m_total;
    if (mismatches.empty()) {
      ++m_passed;
      return;
    }
    std::string detail;
    for (const auto& m : mismatches) detail += "\n      " + m;
    m_failures.emplace_back(name, detail);
  }

  void finish() {
    const KnownFailures& known = known_failures();
    const auto& listed = known.cases.count(m_suite) ? known.cases.at(m_suite) : std::set<std::string>();
    std::cout << m_suite << ": " << m_passed << " of " << m_total << " passed ("
              << harbor::support::idna_library_name() << ")\n";
    std::set<std::string> failed;
    for (const auto& [name, detail] : m_failures) {
      const bool expected = listed.count(name) > 0;
      std::cout << "  " << (expected ? "known failure: " : "FAILED: ") << name << detail << "\n";
      EXPECT_TRUE(expected) << m_suite << " case failed and is not a known failure: " << name;
      failed.insert(name);
    }
    for (const auto& name : listed) {
      if (!failed.count(name)) std::cout << "  known failure now passes: " << name << "\n";
    }
    ASSERT_TRUE(known.floors.count(m_suite)) << "no floor for " << m_suite << " in " << known_failure_path();
    EXPECT_GE(m_passed, known.floors.at(m_suite)) << m_suite << " fell below its floor";
    EXPECT_GT(m_total, 0);
  }

 private:
  std::string m_suite;
  int m_total = 0;
  int m_passed = 0;
  std::vector<std::pair<std::string, std::string>> m_failures;
};

void compare(std::vector<std::string>& mismatches, const char* what, const std::string& actual,
             const JsonValue& expected) {
  if (!expected.is_string()) return;
  if (actual != expected.get<std::string>()) {
    mismatches.push_back(std::string(what) + ": got \"" + printable(actual) + "\", want \"" +
                         printable(expected.get<std::string>()) + "\"");
  }
}

void compare_components(std::vector<std::string>& mismatches, const Url& url, const JsonValue& expected) {
  const auto field = [&](const char* key) { return expected.contains(key) ? expected[key] : JsonValue(); };
  compare(mismatches, "href", url.href(), field("href"));
  compare(mismatches, "origin", url.origin(), field("origin"));
  compare(mismatches, "protocol", url.protocol(), field("protocol"));
  compare(mismatches, "username", url.username(), field("username"));
  compare(mismatches, "password", url.password(), field("password"));
  compare(mismatches, "host", url.host(), field("host"));
  compare(mismatches, "hostname", url.hostname(), field("hostname"));
  compare(mismatches, "port", url.port(), field("port"));
  compare(mismatches, "pathname", url.pathname(), field("pathname"));
  compare(mismatches, "search", url.search(), field("search"));
  compare(mismatches, "hash", url.hash(), field("hash"));
}

TEST(WptUrl, UrlTestData) {
  const JsonValue data = load_wpt("urltestdata.json");
  ASSERT_TRUE(data.is_array());
  Tally tally("urltestdata");
  for (const JsonValue& test : data) {
    if (!test.is_object()) continue;  // comments
    const std::string input = test["input"].get<std::string>();
    const bool has_base = test.contains("base") && test["base"].is_string();
    const std::string name =
        printable(input) + (has_base ? " against " + printable(test["base"].get<std::string>()) : "");
    const bool want_failure = test.contains("failure") && test["failure"].get<bool>();
    std::vector<std::string> mismatches;

    std::optional<Url> base;
    if (has_base) {
      auto parsed_base = Url::parse(test["base"].get<std::string>());
      if (parsed_base) base = std::move(*parsed_base);
    }
    if (has_base && !base) {
      if (!want_failure) mismatches.push_back("base did not parse");
      tally.record(name, mismatches);
      continue;
    }
    const Url* base_ptr = base ? &*base : nullptr;
    auto url = Url::parse(input, base_ptr);
    if (Url::can_parse(input, base_ptr) != url.ok()) mismatches.push_back("can_parse disagrees with parse");
    if (want_failure) {
      if (url) mismatches.push_back("parsed as \"" + printable(url->href()) + "\", want failure");
    } else if (!url) {
      mismatches.push_back("failed: " + url.error().message);
    } else {
      compare_components(mismatches, *url, test);
      // The serialisation parses back to itself.
      auto again = Url::parse(url->href());
      if (!again || again->href() != url->href()) mismatches.push_back("href does not parse back to itself");
    }
    tally.record(name, mismatches);
  }
  tally.finish();
}

bool apply_setter(Url& url, const std::string& setter, const std::string& value) {
  static const std::map<std::string, std::function<void(Url&, const std::string&)>> setters = {
      {"href", [](Url& u, const std::string& v) { (void)u.set_href(v); }},
      {"protocol", [](Url& u, const std::string& v) { (void)u.set_protocol(v); }},
      {"username", [](Url& u, const std::string& v) { (void)u.set_username(v); }},
      {"password", [](Url& u, const std::string& v) { (void)u.set_password(v); }},
      {"host", [](Url& u, const std::string& v) { (void)u.set_host(v); }},
      {"hostname", [](Url& u, const std::string& v) { (void)u.set_hostname(v); }},
      {"port", [](Url& u, const std::string& v) { (void)u.set_port(v); }},
      {"pathname", [](Url& u, const std::string& v) { (void)u.set_pathname(v); }},
      {"search", [](Url& u, const std::string& v) { u.set_search(v); }},
      {"hash", [](Url& u, const std::string& v) { u.set_hash(v); }},
  };
  const auto it = setters.find(setter);
  if (it == setters.end()) return false;
  it->second(url, value);
  return true;
}

TEST(WptUrl, SettersTests) {
  const JsonValue data = load_wpt("setters_tests.json");
  ASSERT_TRUE(data.is_object());
  Tally tally("setters");
  for (const auto& [setter, cases] : data.items()) {
    if (setter == "comment") continue;
    for (const JsonValue& test : cases) {
      const std::string href = test["href"].get<std::string>();
      const std::string value = test["new_value"].get<std::string>();
      const std::string name = setter + " = \"" + printable(value) + "\" on " + printable(href);
      std::vector<std::string> mismatches;
      auto url = Url::parse(href);
      if (!url) {
        mismatches.push_back("start URL failed: " + url.error().message);
      } else if (!apply_setter(*url, setter, value)) {
        mismatches.push_back("no such setter");
      } else {
        compare_components(mismatches, *url, test["expected"]);
      }
      tally.record(name, mismatches);
    }
  }
  tally.finish();
}

TEST(WptUrl, ToAscii) {
  const JsonValue data = load_wpt("toascii.json");
  ASSERT_TRUE(data.is_array());
  Tally tally("toascii");
  for (const JsonValue& test : data) {
    if (!test.is_object()) continue;
    const std::string input = test["input"].get<std::string>();
    const bool fails = test["output"].is_null();
    const std::string output = fails ? std::string() : test["output"].get<std::string>();
    std::vector<std::string> mismatches;

    auto url = Url::parse("https://" + input + "/x");
    if (fails && url) mismatches.push_back("parsed as \"" + printable(url->href()) + "\", want failure");
    if (!fails && !url) mismatches.push_back("failed: " + url.error().message);
    if (!fails && url) {
      compare(mismatches, "host", url->host(), output);
      compare(mismatches, "hostname", url->hostname(), output);
      compare(mismatches, "pathname", url->pathname(), "/x");
      compare(mismatches, "href", url->href(), "https://" + output + "/x");
    }
    // The setters leave the host alone when the new one fails.
    auto target = Url::parse("https://x/x");
    if (target) {
      (void)target->set_host(input);
      compare(mismatches, "host setter", target->host(), fails ? "x" : output);
      (void)target->set_hostname(input);
      compare(mismatches, "hostname setter", target->hostname(), fails ? "x" : output);
    }
    tally.record(printable(input), mismatches);
  }
  tally.finish();
}

}  // namespace
