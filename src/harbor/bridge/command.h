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

  /// A required argument; "command {} missing required key {}" when absent.
  Result<JsonValue> arg(std::string_view name) const;
  /// An optional argument; nothing when absent or null.
  std::optional<JsonValue> optional_arg(std::string_view name) const;
  Result<std::string> string_arg(std::string_view name) const;
  Result<std::uint32_t> u32_arg(std::string_view name) const;
  Result<std::int32_t> i32_arg(std::string_view name) const;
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

/// Checks a JSON value as an unsigned 32-bit number.
std::optional<std::uint32_t> as_u32(const JsonValue& value);

}  // namespace harbor::bridge
