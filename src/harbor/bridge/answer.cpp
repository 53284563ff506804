/*
 * Turns a finished command response into a form the page can take: an answer for the custom
 * protocol, or a script that calls one of the page's two callbacks. Both paths write JSON through
 * json_text, whose failure becomes an error outcome carrying the serialiser's message. The script
 * path chooses between an inline script and send_to_page_callback, depending on the body, the
 * command and whether the custom protocol is blocked.
 */
#include "harbor/bridge/answer.h"

#include <algorithm>

#include "harbor/bridge/bridge.h"
#include "harbor/bridge/channel.h"
#include "harbor/bridge/names.h"

namespace harbor::bridge {

namespace {

// Only the JSON library's own exceptions become an error result; others, such as a failed
// allocation, pass through.
template <class Json>
Result<std::string> dump_json(const Json& value) {
  try {
    return value.dump();
  } catch (const typename Json::exception& e) {
    return make_error(e.what());
  }
}

}  // namespace

Result<std::string> json_text(const JsonValue& value) {
  // The answer of a command without a result, written without a serialiser.
  if (value.is_null()) return std::string("null");
  return dump_json(value);
}
Result<std::string> json_text(const AnswerJson& value) { return dump_json(value); }
Result<std::string> json_text(const BridgeBody& body) {
  return body.is_ordered() ? json_text(body.ordered()) : json_text(body.json());
}

bool BridgeBody::is_container() const {
  if (is_raw()) return false;
  if (is_ordered()) return ordered().is_object() || ordered().is_array();
  return json().is_object() || json().is_array();
}

namespace {

void append_single_quoted(std::string& out, std::string_view text) {
  out += '\'';
  for (char c : text) {
    // Line breaks are copied as they are, so the text must not hold raw ones; compact JSON text
    // has them escaped. For example, it's becomes 'it\'s'.
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  out += '\'';
}

}  // namespace

std::string single_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_single_quoted(out, text);
  return out;
}

platform::SchemeResponse write_protocol_answer(BridgeResponse response) {
  platform::SchemeResponse out;
  out.status = 200;
  const char* kind = response.ok ? "ok" : "error";
  if (response.body.is_raw()) {
    out.headers.emplace_back("Content-Type", "application/octet-stream");
    out.body = std::move(response.body).take_raw();
  } else {
    auto text = json_text(response.body);
    if (!text) {
      // An answer that cannot be written fails the call with the serialiser's text.
      kind = "error";
      text = JsonValue(text.error().message).dump();
    }
    out.headers.emplace_back("Content-Type", "application/json");
    out.body.assign(text->begin(), text->end());
  }
  // Written last because a serialising failure above can still turn ok into error.
  out.headers.emplace_back(std::string(kOutcomeHeader), kind);
  return out;
}

void add_cors_headers(platform::SchemeResponse& response) {
  response.headers.emplace_back("access-control-allow-origin", "*");
  // A cross-origin script can read this header only when it is listed here.
  response.headers.emplace_back("access-control-expose-headers", std::string(kOutcomeHeader));
}

platform::SchemeResponse plain_text_answer(int status, std::string text) {
  platform::SchemeResponse out;
  out.status = status;
  out.headers.emplace_back("Content-Type", "text/plain");
  out.body.assign(text.begin(), text.end());
  return out;
}

namespace {

// The value is pasted in as script source, so it must already be a valid expression.
std::string run_callback(CallbackId id, const std::string& value) {
  return "window." + std::string(kBridgeObject) + ".runCallback(" + std::to_string(id) + ", " + value + ")";
}

}  // namespace

std::string json_expression(std::string text, bool large) {
  // The first character is enough to tell, as the serialiser's text has no leading space; strings,
  // numbers, booleans and null are returned unchanged.
  const bool container = !text.empty() && (text.front() == '{' || text.front() == '[');
  if (!container || (!large && text.find("\"__proto__\"") == std::string::npos)) return text;
  const auto escapes = static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return c == '\\' || c == '\''; }));
  if (text.size() + escapes + 2 > kMaxScriptLiteral) return text;
  // One allocation: these texts can be as large as a whole answer.
  std::string out;
  // The 14 covers the 11 characters of JSON.parse( plus two quotes and the closing bracket. For
  // the 12-character text {"a":"it's"} with one escape, 27 bytes are reserved and all are used.
  out.reserve(text.size() + escapes + 14);
  out += "JSON.parse(";
  append_single_quoted(out, text);
  out += ')';
  return out;
}

namespace {

std::string callback_script_of(CallbackId id, Result<std::string> text, CallbackId error_id) {
  if (!text) return run_callback(error_id, JsonValue(text.error().message).dump());
  // Measured before the text is moved away on the next line.
  const bool large = text->size() > kJsonParseThreshold;
  return run_callback(id, json_expression(std::move(text).value(), large));
}

}  // namespace

std::string format_callback_script(CallbackId id, const JsonValue& value, CallbackId error_id) {
  return callback_script_of(id, json_text(value), error_id);
}
std::string format_callback_script(CallbackId id, const AnswerJson& value, CallbackId error_id) {
  return callback_script_of(id, json_text(value), error_id);
}

void answer_by_script(const ApplicationHandle& app, const std::string& webview, const std::string& command_key,
                      BridgeResponse response, CallbackId callback, CallbackId error, bool custom_protocol_blocked) {
  const bool channel_usable = command_key != kChannelFetchKey && !custom_protocol_blocked;
  // A failure goes by script whatever its size, and raw bytes in it are replaced by null.
  if (!response.ok) {
    const JsonValue& failure = response.body.is_raw() ? JsonValue(nullptr) : response.body.json();
    return evaluate_in_webview(app, webview, format_callback_script(error, failure, error));
  }
  if (response.body.is_raw()) {
    if (channel_usable) return send_to_page_callback(app, webview, callback, error, std::move(response.body));
    return evaluate_in_webview(app, webview, format_callback_script(callback, JsonValue(response.body.raw()), error));
  }
  // Plain values go by script even when the channel is usable.
  if (channel_usable && response.body.is_container())
    return send_to_page_callback(app, webview, callback, error, std::move(response.body));
  evaluate_in_webview(app, webview, callback_script_of(callback, json_text(response.body), error));
}

}  // namespace harbor::bridge
