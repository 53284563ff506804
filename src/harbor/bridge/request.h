// Decoding of the two transports' requests into a BridgeRequest.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "harbor/bridge/call.h"
#include "harbor/platform/webview.h"

namespace harbor::bridge {

/// A POST of the custom protocol with its headers decoded and its body not yet read.
struct ProtocolHead {
  BridgeRequest request;     // everything but the body; the headers are taken out of the request
  std::string content_type;  // the media type's essence
};

/// Decodes the headers of a POST, stopping at the first failure (its text is the
/// plain-text answer). Cheap: the body is left alone, so the call key can be checked
/// before any of it is parsed.
Result<ProtocolHead> decode_protocol_head(platform::SchemeRequest& request);

/// Decodes the body by its content type; the bytes are moved, never copied.
Result<BridgeBody> decode_protocol_body(std::string_view content_type, std::vector<std::uint8_t> body);

/// Both steps, for callers that need no key check in between.
Result<BridgeRequest> decode_protocol_request(platform::SchemeRequest request);

/// A posted message's decoded call, with its customProtocolIpcBlocked option.
struct PostedCall {
  BridgeRequest request;
  bool custom_protocol_blocked = false;
};

/// Decodes a posted text; the page URL comes from the posting page's address. The text is
/// released as soon as it is parsed.
Result<PostedCall> decode_posted_message(platform::PostedMessage message);

/// The call of a posted text as the page's own transport writes a call without options of
/// its own (its members in that order, its strings plain ASCII, a JSON payload), read
/// without a document of the whole text; the page URL is left empty. Nothing for any other
/// text, which decode_posted_message reads whole, with the same result.
std::optional<PostedCall> read_plain_posted_call(std::string_view text);

/// The "too large" texts of both transports.
std::string request_too_large_text();
std::string message_too_large_text();

/// The command key of a custom-protocol address: the path without its leading "/",
/// percent-decoded, read as UTF-8 with invalid sequences replaced (support::utf8_scrub).
std::string command_key_from_url(std::string_view url);

}  // namespace harbor::bridge
