// Decoding of the two transports' requests into a BridgeRequest.
#pragma once

#include <string>

#include "harbor/bridge/call.h"
#include "harbor/platform/webview.h"

namespace harbor::bridge {

/// Decodes a POST of the custom protocol, stopping at the first failure (its text is the
/// plain-text answer).
Result<BridgeRequest> decode_protocol_request(const platform::SchemeRequest& request);

/// A posted message's decoded call, with its customProtocolIpcBlocked option.
struct PostedCall {
  BridgeRequest request;
  bool custom_protocol_blocked = false;
};

/// Decodes a posted text; the page URL comes from the posting page's address.
Result<PostedCall> decode_posted_message(const platform::PostedMessage& message);

/// The command key of a custom-protocol address: the path without its leading "/",
/// percent-decoded, read as UTF-8 with invalid sequences replaced (support::utf8_scrub).
std::string command_key_from_url(std::string_view url);

}  // namespace harbor::bridge
