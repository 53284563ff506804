// A small HTTP/1.1 client for the updater: libcurl on Linux, WinHTTP on Windows.
// One request at a time per call; the body reaches the caller chunk by chunk.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "harbor/support/result.h"

namespace harbor::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string url;
  HttpHeaders headers;  // sent as given, after the User-Agent
  std::string user_agent;
  std::optional<std::uint64_t> timeout_ms;  // the whole exchange
  std::optional<std::string> proxy;         // absolute proxy URL; none: the system's settings
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
};

struct HttpResponseHead {
  int status = 0;
  std::string reason;  // the status line's reason phrase, or the standard one
  HttpHeaders headers;
  /// The value of the first header of that name (ASCII case ignored), or nothing.
  const std::string* find(std::string_view name) const;
};

/// Receives the response head once, before any body chunk.
using HttpHeadSink = std::function<Result<void>(const HttpResponseHead&)>;
/// Receives each body chunk in order; an error stops the transfer and is returned.
using HttpChunkSink = std::function<Result<void>(std::span<const std::uint8_t>)>;

/// Sends a GET, following at most 10 redirects. Fails with the client's error when no
/// response arrives or the body breaks off; a sink's error is returned as it is.
Result<void> http_get(const HttpRequest& request, const HttpHeadSink& on_head, const HttpChunkSink& on_chunk);

/// Whether this client can reach servers through a proxy of that URL scheme ("http", ...).
bool proxy_scheme_supported(std::string_view scheme);

/// The standard reason phrase of a status code ("Not Found"), or "".
std::string_view http_reason_phrase(int status);

}  // namespace harbor::platform
