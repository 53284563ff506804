// Turning a BridgeResponse into what each transport hands back to the page.
#pragma once

#include <string>

#include "harbor/bridge/call.h"
#include "harbor/platform/webview.h"
#include "harbor/runtime/application.h"

namespace harbor::bridge {

/// Custom-protocol answer (always status 200; the response-kind header says ok or error).
/// Raw bytes are moved into the answer, not copied.
platform::SchemeResponse write_protocol_answer(BridgeResponse response);

/// Adds the cross-origin headers every answer of the protocol handler carries.
void add_cors_headers(platform::SchemeResponse& response);

/// The plain-text answers of the protocol handler before dispatch (405, 500).
platform::SchemeResponse plain_text_answer(int status, std::string text);

/// One statement calling runCallback with `id` and the value; large objects and arrays use
/// JSON.parse. A value that cannot be written yields the failure callback with the error's text.
std::string format_callback_script(CallbackId id, const JsonValue& value, CallbackId error_id);
std::string format_callback_script(CallbackId id, const AnswerJson& value, CallbackId error_id);

/// Posted-message answer: evaluates the callback script or goes through send_to_page_callback.
void answer_by_script(const ApplicationHandle& app, const std::string& webview, const std::string& command_key,
                      BridgeResponse response, CallbackId callback, CallbackId error, bool custom_protocol_blocked);

/// A script expression of a JSON text. An object literal takes a "__proto__" member as its
/// prototype, so a text that holds one (and a large object or array, with `large` set) is
/// written as a JSON.parse call, which keeps every member as an own member.
std::string json_expression(std::string text, bool large = false);

/// A single-quoted JavaScript string literal of `text` (backslash and quote escaped).
std::string single_quoted(std::string_view text);

/// The JSON text of `value`, or the serialiser's error.
Result<std::string> json_text(const JsonValue& value);
Result<std::string> json_text(const AnswerJson& value);
/// The JSON text of a body that is not raw.
Result<std::string> json_text(const BridgeBody& body);

}  // namespace harbor::bridge
