/*
 * Turns an update endpoint's JSON answer into a typed release and decides whether and from where
 * to install it. read_release_manifest validates the whole answer up front, using the date,
 * version and platform readers here, and stops at the first error. is_update then compares the
 * release with the running version, and select_platform picks the URL and signature. The reader
 * fills either the platform map or the single top-level entry, and select_platform relies on that.
 * template_endpoint works on the endpoint URL and needs no manifest.
 */
#include "harbor/plugins/updater/manifest.h"

#include <cstdio>

#include "harbor/plugins/updater/json_read.h"
#include "harbor/support/log.h"

namespace harbor::plugins::updater {

namespace {

// Reads exactly n decimal digits at a fixed position, with no sign or blank allowed. It checks the
// bounds itself; on a bad digit `out` may hold a partial value, so it counts only when the result
// is true.
bool digits(std::string_view text, std::size_t at, std::size_t n, int& out) {
  if (at + n > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// The month must be 1 to 12, as it indexes the table. By the century rule 1900 has 28 days in
// February and 2000 has 29.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// A missing and a null field are treated alike and reported with the caller's wording. The
// signature only has to be a string here; its content is examined in verify_release.
Result<ReleaseManifestPlatform> read_platform(const JsonValue& value, std::string_view url_missing,
                                              std::string_view signature_missing) {
  if (!value.is_object()) return type_error(value, "struct ReleaseManifestPlatform");
  auto url = value.find("url");
  if (url == value.end() || url->is_null()) return make_error(std::string(url_missing));
  if (!url->is_string()) return type_error(*url, "a string");
  auto signature = value.find("signature");
  if (signature == value.end() || signature->is_null()) return make_error(std::string(signature_missing));
  if (!signature->is_string()) return type_error(*signature, "a string");
  auto parsed = support::Url::parse(url->get<std::string>());
  if (!parsed) return parsed.take_error();
  return ReleaseManifestPlatform{std::move(parsed).value(), signature->get<std::string>()};
}

// Orders build metadata: none ranks below some, and a list that is a prefix of the other ranks
// lower. "build.9" is below "build.10", because the second identifiers are numeric and the shorter
// one is smaller.
int compare_build(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool an = a[i].find_first_not_of("0123456789") == std::string::npos;
    const bool bn = b[i].find_first_not_of("0123456789") == std::string::npos;
    if (an && bn) {
      // Comparing lengths before text orders numbers of any size without converting them, so none
      // can overflow. Leading zeros count towards the length.
      if (a[i].size() != b[i].size()) return a[i].size() < b[i].size() ? -1 : 1;
    } else if (an != bn) {
      return an ? -1 : 1;
    }
    if (int c = a[i].compare(b[i]); c != 0) return c < 0 ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` can't loop
  // forever.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  const Error bad = make_error("invalid RFC 3339 date-time: `" + std::string(text) + "`");
  DateTime d;
  // The size test comes before the first direct index. The shortest valid text, such as
  // "2024-01-31T12:00:00Z", has 20 characters, which also makes text[19] below valid.
  if (!digits(text, 0, 4, d.year) || text.size() < 20 || text[4] != '-' || !digits(text, 5, 2, d.month) ||
      text[7] != '-' || !digits(text, 8, 2, d.day) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
      !digits(text, 11, 2, d.hour) || text[13] != ':' || !digits(text, 14, 2, d.minute) || text[16] != ':' ||
      !digits(text, 17, 2, d.second))
    return bad;
  std::size_t at = 19;
  // For "12:00:00.500Z" the digits "500" are kept as "5", and `at` moves on to the "Z". A fraction
  // of only zeros becomes empty, but a point with no digit after it is an error.
  if (text[at] == '.') {
    std::size_t end = at + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == at + 1) return bad;
    d.fraction = std::string(text.substr(at + 1, end - at - 1));
    while (!d.fraction.empty() && d.fraction.back() == '0') d.fraction.pop_back();
    at = end;
  }
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z') && at + 1 == text.size()) {
    d.offset_seconds = 0;
  } else {
    int oh = 0, om = 0;
    // The offset must fill the rest exactly, and testing that first keeps the later indexes in
    // range. "-05:30" gives -(5 * 3600 + 30 * 60) = -19800.
    if (at + 6 != text.size() || (text[at] != '+' && text[at] != '-') || !digits(text, at + 1, 2, oh) ||
        text[at + 3] != ':' || !digits(text, at + 4, 2, om) || oh > 23 || om > 59)
      return bad;
    d.offset_seconds = (text[at] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
  }
  // The month is tested before days_in_month uses it as an index. Second 60 is refused, so leap
  // seconds don't parse.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > days_in_month(d.year, d.month) || d.hour > 23 ||
      d.minute > 59 || d.second > 59)
    return bad;
  return d;
}

// Writes the local time with its own offset and doesn't convert to UTC. Whatever parse_rfc3339
// accepts passes the check below; it matters for a DateTime filled in by other means.
Result<std::string> format_rfc3339(const DateTime& d) {
  if (d.year < 0 || d.year > 9999 || d.offset_seconds % 60 != 0) return make_error("Failed to format date");
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
  std::string out = buffer;
  if (!d.fraction.empty()) out += "." + d.fraction;
  if (d.offset_seconds == 0) {
    out += "Z";
  } else {
    // The sign is printed separately, so the parts come from the magnitude: -19800 gives 19800 /
    // 3600 = 5 and 330 % 60 = 30, hence "-05:30".
    const int magnitude = d.offset_seconds < 0 ? -d.offset_seconds : d.offset_seconds;
    std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", d.offset_seconds < 0 ? '-' : '+', magnitude / 3600,
                  magnitude / 60 % 60);
    out += buffer;
  }
  return out;
}

Result<support::SemanticVersion> parse_release_version(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  return support::parse_version(text);
}

Result<RemoteRelease> read_release_manifest(const JsonValue& manifest) {
  if (!manifest.is_object()) return type_error(manifest, "struct RemoteRelease");
  RemoteRelease release;
  auto version = find_member(manifest, "version", "name");
  if (!version) return version.take_error();
  // A null pointer means that neither name is there. Unlike the optional fields below, an explicit
  // null version is not taken as absent and ends in the type error.
  if (!*version) return make_error("missing field `version`");
  if (!(*version)->is_string()) return type_error(**version, "a string");
  auto parsed = parse_release_version((*version)->get<std::string>());
  if (!parsed) return parsed.take_error();
  release.version = std::move(parsed).value();

  if (auto notes = manifest.find("notes"); notes != manifest.end() && !notes->is_null()) {
    if (!notes->is_string()) return type_error(*notes, "a string");
    release.notes = notes->get<std::string>();
  }
  if (auto date = manifest.find("pub_date"); date != manifest.end() && !date->is_null()) {
    if (!date->is_string()) return type_error(*date, "a string");
    auto d = parse_rfc3339(date->get_ref<const std::string&>());
    if (!d) return d.take_error();
    release.pub_date = std::move(d).value();
  }
  // Once "platforms" is an object, even an empty one, top-level "url" and "signature" are ignored.
  // Each entry must be valid, so a broken one for another platform fails the whole manifest.
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return type_error(*platforms, "a map");
    std::map<std::string, ReleaseManifestPlatform> entries;
    for (const auto& [key, value] : platforms->items()) {
      auto entry = read_platform(value, "missing field `url`", "missing field `signature`");
      if (!entry) return entry.take_error();
      entries.emplace(key, std::move(entry).value());
    }
    release.platforms = std::move(entries);
  } else {
    auto entry = read_platform(manifest, "the `url` field was not set on the updater response",
                               "the `signature` field was not set on the updater response");
    if (!entry) return entry.take_error();
    // Set only without a platform map, so one of the two is present in every release returned from
    // here.
    release.top_level = std::move(entry).value();
  }
  return release;
}

bool is_update(const support::SemanticVersion& current, const support::SemanticVersion& release, bool allow_downgrades) {
  if (allow_downgrades) return current.to_string() != release.to_string();
  // Build metadata decides only when the versions tie. From 1.2.0+4, a release 1.2.0+10 is an
  // update, since 10 outranks 4 in compare_build.
  if (auto order = release <=> current; order != std::strong_ordering::equal) return order > 0;
  return compare_build(release.build, current.build) > 0;
}

std::string template_endpoint(std::string url, const TemplateValues& v) {
  // The encoded form is matched with upper-case hex digits only. A URL parser may encode braces in
  // one part of a URL and leave them plain in another, so both forms can occur in the same
  // endpoint.
  replace_all(url, "%7B%7Bcurrent_version%7D%7D", v.current_version);
  replace_all(url, "%7B%7Btarget%7D%7D", v.target);
  replace_all(url, "%7B%7Barch%7D%7D", v.arch);
  replace_all(url, "%7B%7Bbundle_type%7D%7D", v.bundle_type);
  replace_all(url, "{{current_version}}", v.current_version);
  replace_all(url, "{{target}}", v.target);
  replace_all(url, "{{arch}}", v.arch);
  replace_all(url, "{{bundle_type}}", v.bundle_type);
  return url;
}

Result<ReleaseManifestPlatform> select_platform(const RemoteRelease& release, const std::optional<std::string>& call_target,
                                                const TemplateValues& values, std::string* chosen_key) {
  if (!release.platforms) {
    // A single top-level entry serves whatever target was asked for. The key is only reported, not
    // looked up, and a null chosen_key means that the caller doesn't want it.
    if (chosen_key) *chosen_key = call_target.value_or(values.target + "-" + values.arch);
    return *release.top_level;
  }
  const auto& platforms = *release.platforms;
  // An explicit target is looked up as it stands and never falls back to the derived keys.
  if (call_target) {
    log::write(log::Level::Debug, "harbor::updater", "Searching for updater target '" + *call_target + "' in release data");
    auto it = platforms.find(*call_target);
    if (it == platforms.end())
      return make_error("the platform `" + *call_target + "` was not found in the response `platforms` object");
    if (chosen_key) *chosen_key = it->first;
    return it->second;
  }
  std::vector<std::string> keys;
  // The more specific key goes first, so "windows-x86_64-nsis" wins over "windows-x86_64" when
  // both exist. A bundle type of "unknown" leaves just the general key.
  if (values.bundle_type != "unknown") keys.push_back(values.target + "-" + values.arch + "-" + values.bundle_type);
  keys.push_back(values.target + "-" + values.arch);
  for (const auto& key : keys) {
    log::write(log::Level::Debug, "harbor::updater", "Searching for updater target '" + key + "' in release data");
    if (auto it = platforms.find(key); it != platforms.end()) {
      if (chosen_key) *chosen_key = key;
      return it->second;
    }
  }
  // Lists the keys tried, in order, as in ["windows-x86_64-nsis", "windows-x86_64"], so the error
  // shows which entries would have matched.
  std::string list = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) list += (i ? ", \"" : "\"") + keys[i] + "\"";
  list += "]";
  return make_error("None of the fallback platforms `" + list + "` were found in the response `platforms` object");
}

}  // namespace harbor::plugins::updater
