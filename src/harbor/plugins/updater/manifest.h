// The release manifest: reading, dates, version rules, endpoint templates and platforms.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harbor/shared/json.h"
#include "harbor/support/result.h"
#include "harbor/support/semver.h"
#include "harbor/support/url.h"

namespace harbor::plugins::updater {

/// An RFC 3339 date-time as read (offset in seconds east of UTC).
struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::string fraction;  // digits after the point, trailing zeros dropped
  int offset_seconds = 0;
};

Result<DateTime> parse_rfc3339(std::string_view text);
/// "2024-01-31T12:00:00Z"; "Failed to format date" outside years 0-9999 or with an offset
/// holding seconds.
Result<std::string> format_rfc3339(const DateTime& date);

struct ReleaseManifestPlatform {
  support::Url url;
  std::string signature;
};

struct RemoteRelease {
  support::SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  std::optional<std::map<std::string, ReleaseManifestPlatform>> platforms;
  std::optional<ReleaseManifestPlatform> top_level;  // "url" and "signature" without "platforms"
};

/// Drops every leading "v" and reads the rest as a semantic version.
Result<support::SemanticVersion> parse_release_version(std::string_view text);

Result<RemoteRelease> read_release_manifest(const JsonValue& manifest);

/// Whether `release` is an update over `current`: greater by precedence, then by build
/// metadata (none below some); with downgrades allowed, any difference.
bool is_update(const support::SemanticVersion& current, const support::SemanticVersion& release, bool allow_downgrades);

struct TemplateValues {
  std::string current_version, target, arch, bundle_type;
};
/// Both the percent-encoded and the plain placeholders are replaced.
std::string template_endpoint(std::string url, const TemplateValues& values);

/// The platform entry: the only key `target` when the call gave one, else the fallback keys.
Result<ReleaseManifestPlatform> select_platform(const RemoteRelease& release, const std::optional<std::string>& call_target,
                                                const TemplateValues& values, std::string* chosen_key);

}  // namespace harbor::plugins::updater
