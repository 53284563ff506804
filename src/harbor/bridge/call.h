// The bridge's call records: request, body, response, and the resolver every handler
// answers through exactly once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "harbor/platform/webview.h"
#include "harbor/shared/json.h"
#include "harbor/support/url.h"

namespace harbor::bridge {

/// A page function registered with the bridge object's transformCallback.
using CallbackId = std::uint32_t;
using Bytes = std::vector<std::uint8_t>;

/// The payload of a call or an answer: JSON or raw bytes. A call's JSON is the parsed
/// JsonValue; an answer may instead be an AnswerJson, whose members keep their order.
class BridgeBody {
 public:
  BridgeBody() : m_value(JsonValue::object()) {}
  BridgeBody(JsonValue json) : m_value(std::move(json)) {}      // NOLINT: implicit by design
  BridgeBody(Bytes raw) : m_value(std::move(raw)) {}            // NOLINT: implicit by design
  BridgeBody(AnswerJson ordered) : m_value(std::move(ordered)) {}  // NOLINT: implicit by design
  BridgeBody(const BridgeBody&) = default;
  BridgeBody(BridgeBody&&) noexcept = default;
  BridgeBody& operator=(const BridgeBody&) = default;
  BridgeBody& operator=(BridgeBody&&) noexcept = default;
  /// Empties arrays and objects innermost first: the library's own destruction moves every
  /// element of a container into a second vector first, doubling a large body's memory at
  /// its end. Bodies from pages are at most kMaxNestingDepth deep.
  ~BridgeBody();

  bool is_raw() const { return m_value.index() == 1; }
  bool is_ordered() const { return m_value.index() == 2; }
  /// The parsed JSON of a call (or of an answer built as JsonValue).
  const JsonValue& json() const { return std::get<0>(m_value); }
  const Bytes& raw() const { return std::get<1>(m_value); }
  const AnswerJson& ordered() const { return std::get<2>(m_value); }
  /// True for a JSON object or array, in either JSON form.
  bool is_container() const;
  friend bool operator==(const BridgeBody&, const BridgeBody&) = default;

 private:
  std::variant<JsonValue, Bytes, AnswerJson> m_value;
};

struct BridgeRequest {
  std::string command_key;
  CallbackId callback = 0;
  CallbackId error = 0;
  support::Url page_url;
  BridgeBody body;
  platform::HeaderList headers;
  std::string call_key;
};

/// Success with a body, or failure with a JSON value (normally an error text).
struct BridgeResponse {
  bool ok = true;
  BridgeBody body;
  static BridgeResponse success(BridgeBody body) { return {true, std::move(body)}; }
  static BridgeResponse failure(JsonValue value) { return {false, BridgeBody(std::move(value))}; }
  static BridgeResponse failure(const std::string& text) { return failure(JsonValue(text)); }
};

/// The transport's sink for one answer (protocol responder or script evaluator).
using Responder = std::function<void(const std::string& command_key, BridgeResponse, CallbackId callback, CallbackId error)>;

/// Shared by the handler and the dispatch; the first answer takes the responder, later
/// ones are dropped.
class CommandResolver {
 public:
  CommandResolver(std::string command_key, CallbackId callback, CallbackId error, Responder responder)
      : m_key(std::move(command_key)), m_callback(callback), m_error(error), m_responder(std::move(responder)) {}
  CommandResolver(const CommandResolver&) = delete;
  CommandResolver& operator=(const CommandResolver&) = delete;
  /// A handler that let go without answering still answers, with a failure: a call the
  /// host received must never look to the page as if it had not arrived (it would send it
  /// again).
  ~CommandResolver();

  /// Returns false when an earlier answer was already given.
  bool respond(BridgeResponse response);
  bool resolve(BridgeBody body) { return respond(BridgeResponse::success(std::move(body))); }
  bool reject(const std::string& text) { return respond(BridgeResponse::failure(text)); }

  const std::string& command_key() const { return m_key; }
  CallbackId callback() const { return m_callback; }
  CallbackId error() const { return m_error; }

 private:
  std::string m_key;
  CallbackId m_callback;
  CallbackId m_error;
  std::mutex m_lock;
  std::optional<Responder> m_responder;
};

/// Finds a header by name, ignoring ASCII case.
const std::string* find_header(const platform::HeaderList& headers, std::string_view name);

}  // namespace harbor::bridge
