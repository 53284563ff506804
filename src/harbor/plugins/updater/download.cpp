// Downloading a kept release's package and checking its signature.
#include "harbor/platform/update_host.h"
#include "harbor/plugins/updater/updater.h"
#include "harbor/support/base64.h"
#include "harbor/support/log.h"
#include "harbor/support/minisign.h"

namespace harbor::plugins::updater {

namespace {

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

Error too_large() {
  return make_error("the update package is larger than the limit of " + std::to_string(kMaxPackageBytes) + " bytes");
}

}  // namespace

// Reads a Content-Length header strictly; whatever doesn't fit, including a missing header, an
// empty value or a lone "+", yields nullopt, which fetch_package treats as "length unknown" and
// not as a failure.
std::optional<std::uint64_t> read_content_length(const std::string* value) {
  if (!value) return std::nullopt;
  std::string_view text = *value;
  // Blanks, control bytes and non-ASCII bytes make the whole value unusable, so "5, 5" is rejected
  // here instead of being read as 5.
  for (char c : text)
    if (c < 0x21 || c > 0x7e) return std::nullopt;
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tests for overflow before multiplying. With n = 1844674407370955161 a final digit 5 gives
    // exactly UINT64_MAX and passes, while 6 lowers the bound to 1844674407370955160 and is
    // refused.
    if (n > (UINT64_MAX - static_cast<std::uint64_t>(c - '0')) / 10) return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// Streams the package into a buffer capped at kMaxPackageBytes and reports progress on the way.
// The bytes it returns are not yet checked against the signature; download_release does that.
Result<platform::PackageBuffer> fetch_package(const KeptRelease& release, const platform::HttpHeaders& extra_headers,
                            std::optional<std::uint64_t> timeout_ms, const DownloadEventSink& on_event) {
  auto url = support::Url::parse(release.download_url);
  if (!url) return url.take_error();
  if (url->scheme() != "https" && !release.insecure_transport)
    log::warn("harbor::updater", "the update download URL " + url->href() + " does not use the `https` protocol");
  if (auto r = check_proxy(release.proxy); !r) return r.take_error();

  platform::HttpHeaders headers = release.headers;
  // Appended, not merged: a header name present in both lists stands twice, the call's entry after
  // the release's.
  headers.insert(headers.end(), extra_headers.begin(), extra_headers.end());
  auto request = make_http_request(url->href(), std::move(headers), "application/octet-stream",
                                   timeout_ms ? timeout_ms : release.timeout_ms, release.proxy,
                                   release.accept_invalid_certs, release.accept_invalid_hostnames);

  platform::PackageBuffer package(kMaxPackageBytes);
  // Shared by the two callbacks below: the head callback sets the length, and the first chunk
  // reports it in the Started event.
  std::optional<std::uint64_t> length;
  bool started = false;
  auto sent = platform::http_get(
      request,
      [&](const platform::HttpResponseHead& head) -> Result<void> {
        if (head.status < 200 || head.status > 299) {
          return make_error("Download request failed with status: " + std::to_string(head.status) + " " + head.reason);
        }
        length = read_content_length(head.find("Content-Length"));
        // Refuses an oversized package before any of the body is stored. A package of exactly the
        // limit is accepted.
        if (length && *length > kMaxPackageBytes) return too_large();
        // Only bounds how far ahead memory is backed: a false length costs nothing.
        if (length) package.expect(static_cast<std::size_t>(*length));
        return {};
      },
      [&](std::span<const std::uint8_t> chunk) -> Result<void> {
        // The running total is checked as well, because the declared length may be absent or
        // smaller than what really arrives.
        if (package.size() + chunk.size() > kMaxPackageBytes) return too_large();
        // Started waits for the first chunk, so a refused status or length emits no event, and a
        // body without chunks gives Finished alone. An unknown length is sent as null.
        if (!started) {
          started = true;
          on_event({{"event", "Started"}, {"data", {{"contentLength", length ? AnswerJson(*length) : AnswerJson(nullptr)}}}});
        }
        on_event({{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
        return package.append(chunk);
      });
  package.finish();
  if (!sent) return sent.take_error();
  // Sent once the transfer is complete but before the signature is checked, so a listener must not
  // take it to mean that the update is accepted.
  on_event({{"event", "Finished"}});
  return package;
}

// Hands out the bytes only when verify_release accepts them; on a verification error the buffer is
// dropped and the caller gets just the error.
Result<platform::PackageBuffer> download_release(const KeptRelease& release, const platform::HttpHeaders& extra_headers,
                               std::optional<std::uint64_t> timeout_ms, const DownloadEventSink& on_event) {
  auto package = fetch_package(release, extra_headers, timeout_ms, on_event);
  if (!package) return package;
  if (auto r = verify_release(release, *package); !r) return r.take_error();
  return package;
}

// Both the key and the signature are base64 around the text of a minisign file, so each is decoded
// first and then parsed. The version check comes last, after the signature has matched the bytes.
Result<void> verify_release(const KeptRelease& release, std::span<const std::uint8_t> bytes) {
  auto key_file = support::base64_decode(release.pubkey);
  if (!key_file) return key_file.take_error();
  auto key = support::parse_minisign_public_key(text_of(*key_file));
  if (!key) return key.take_error();

  auto sig_file = support::base64_decode(release.signature);
  if (!sig_file)
    return make_error("The signature " + release.signature +
                      " could not be decoded, please check if it is a valid base64 string. The signature must be the "
                      "contents of the `.sig` file produced by the packaging tool, as a string.");
  auto signature = support::parse_minisign_signature(text_of(*sig_file));
  if (!signature) return signature.take_error();
  if (auto r = support::verify_minisign(*key, *signature, bytes); !r) return r;

  // The version named by the trusted comment, when it names one, must be the announced one.
  std::string_view comment = signature->trusted_comment;
  std::optional<std::string_view> signed_field;
  // Walks the tab-separated fields and stops at the first that starts with "version:". For
  // "file:a.exe\tversion:1.2.0" the second pass yields "1.2.0". The result is a view into the
  // parsed signature, which has to outlive it.
  while (true) {
    auto tab = comment.find('\t');
    std::string_view field = comment.substr(0, tab);
    if (field.starts_with("version:")) {
      signed_field = field.substr(8);
      break;
    }
    if (tab == std::string_view::npos) break;
    comment.remove_prefix(tab + 1);
  }
  if (!signed_field) {
    // A signature without a version field is accepted unless the release demands one. An empty
    // "version:" field counts as present and goes on to the parser below.
    if (release.require_signed_version)
      return make_error(
          "The update signature does not specify the version it was signed for, which `requireSignedVersion` requires. "
          "Re-sign and re-publish this release, or disable `requireSignedVersion`.");
    return {};
  }
  auto signed_version = parse_release_version(*signed_field);
  if (!signed_version) return signed_version.take_error();
  // Compares the normalized texts, so a signed "v1.2.0" matches an announced 1.2.0:
  // parse_release_version has already dropped the leading "v".
  if (signed_version->to_string() != release.version.to_string())
    return make_error("The update was signed for version " + signed_version->to_string() +
                      " but the update endpoint announced version " + release.version.to_string() +
                      ". The endpoint response may have been tampered with to force installing a different release.");
  return {};
}

}  // namespace harbor::plugins::updater
