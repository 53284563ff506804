// What a command handler receives: the call, its arguments by key, and its resolver.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harbor/acl/rule_store.h"
#include "harbor/bridge/call.h"
#include "harbor/runtime/application.h"

namespace harbor::bridge {

class PageChannel;

/// One call as a module's handler sees it.
struct Invoke {
  ApplicationHandle app;
  std::string window_label;
  std::string webview_label;
  std::string key;      // the whole CommandKey as sent
  std::string command;  // the command name (without module)
  BridgeBody body;
  platform::HeaderList headers;
  acl::ExecutionOrigin origin;
  /// The matching grants (null when the call was let through without one).
  std::shared_ptr<const std::vector<acl::CommandGrant>> grants;
  std::shared_ptr<CommandResolver> resolver;

  /// A required argument, read in place; "command {} missing required key {}" when absent.
  Result<const JsonValue&> arg(std::string_view name) const;
  /// An optional argument, read in place; null when absent or null.
  const JsonValue* optional_arg(std::string_view name) const;
  Result<std::string> string_arg(std::string_view name) const;
  Result<std::uint32_t> u32_arg(std::string_view name) const;
  /// A sequence of bytes (numbers from 0 to 255), read straight into bytes.
  Result<Bytes> bytes_arg(std::string_view name) const;
  Result<std::int32_t> i32_arg(std::string_view name) const;
  /// A required JSON number, whole or with a fraction.
  Result<double> f64_arg(std::string_view name) const;
  /// An optional text: nothing when absent or null, an error for any other type.
  Result<std::optional<std::string>> optional_string_arg(std::string_view name) const;
  /// A channel argument ("__CHANNEL__:<id>").
  Result<std::shared_ptr<PageChannel>> channel_arg(std::string_view name) const;

  /// "invalid args `{}` for command `{}`: {}".
  Error invalid_arg(std::string_view name, std::string_view reason) const;

  void resolve(BridgeBody answer_body) const { resolver->resolve(std::move(answer_body)); }
  void reject(const std::string& text) const { resolver->reject(text); }
  /// Answers a Result: its value on success, its text on failure.
  void answer(Result<JsonValue> result) const;
  void answer(Result<AnswerJson> result) const;
};

/// A module's handler. Returns false when it does not know the command name, which the
/// dispatch answers with "Command {} not found".
using CommandHandler = std::function<bool(Invoke&)>;

/// The JSON reader's name of a value's type in argument texts ("string", "sequence", "map").
std::string json_type_name(const JsonValue& value);

/// Checks a JSON value as an unsigned 32-bit number.
std::optional<std::uint32_t> as_u32(const JsonValue& value);
/// A JSON array of numbers from 0 to 255 as bytes; nothing for anything else.
std::optional<Bytes> byte_array(const JsonValue& value);

}  // namespace harbor::bridge
