#include "harbor/bridge/answer.h"

#include "harbor/bridge/bridge.h"
#include "harbor/bridge/channel.h"
#include "harbor/bridge/names.h"

namespace harbor::bridge {

Result<std::string> json_text(const JsonValue& value) {
  try {
    return value.dump();
  } catch (const JsonValue::exception& e) {
    return make_error(e.what());
  }
}

std::string single_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}

platform::SchemeResponse write_protocol_answer(const BridgeResponse& response) {
  platform::SchemeResponse out;
  out.status = 200;
  const char* kind = response.ok ? "ok" : "error";
  if (response.body.is_raw()) {
    out.headers.emplace_back("Content-Type", "application/octet-stream");
    out.body = response.body.raw();
  } else {
    auto text = json_text(response.body.json());
    if (!text) {
      // An answer that cannot be written fails the call with the serialiser's text.
      kind = "error";
      text = JsonValue(text.error().message).dump();
    }
    out.headers.emplace_back("Content-Type", "application/json");
    out.body.assign(text->begin(), text->end());
  }
  out.headers.emplace_back(std::string(kOutcomeHeader), kind);
  return out;
}

void add_cors_headers(platform::SchemeResponse& response) {
  response.headers.emplace_back("access-control-allow-origin", "*");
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

std::string run_callback(CallbackId id, const std::string& value) {
  return "window." + std::string(kBridgeObject) + ".runCallback(" + std::to_string(id) + ", " + value + ")";
}

}  // namespace

std::string json_expression(std::string text, bool large) {
  const bool container = !text.empty() && (text.front() == '{' || text.front() == '[');
  if (!container || (!large && text.find("\"__proto__\"") == std::string::npos)) return text;
  std::string literal = single_quoted(text);
  if (literal.size() > kMaxScriptLiteral) return text;
  return "JSON.parse(" + literal + ")";
}

std::string format_callback_script(CallbackId id, const JsonValue& value, CallbackId error_id) {
  auto text = json_text(value);
  if (!text) return run_callback(error_id, JsonValue(text.error().message).dump());
  const bool large = text->size() > kJsonParseThreshold;
  return run_callback(id, json_expression(std::move(text).value(), large));
}

void answer_by_script(const ApplicationHandle& app, const std::string& webview, const std::string& command_key,
                      const BridgeResponse& response, CallbackId callback, CallbackId error,
                      bool custom_protocol_blocked) {
  const bool channel_usable = command_key != kChannelFetchKey && !custom_protocol_blocked;
  if (!response.ok) {
    const JsonValue& failure = response.body.is_raw() ? JsonValue(nullptr) : response.body.json();
    return evaluate_in_webview(app, webview, format_callback_script(error, failure, error));
  }
  if (response.body.is_raw()) {
    if (channel_usable) return send_to_page_callback(app, webview, callback, error, response.body);
    return evaluate_in_webview(app, webview, format_callback_script(callback, JsonValue(response.body.raw()), error));
  }
  const JsonValue& value = response.body.json();
  if (channel_usable && (value.is_object() || value.is_array()))
    return send_to_page_callback(app, webview, callback, error, response.body);
  evaluate_in_webview(app, webview, format_callback_script(callback, value, error));
}

}  // namespace harbor::bridge
