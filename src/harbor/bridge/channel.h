// Page channels (ordered messages to a page callback) and the per-web-view store of
// large bodies that the page fetches back.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "harbor/bridge/call.h"
#include "harbor/runtime/application.h"

namespace harbor::bridge {

/// Bodies waiting to be fetched, per web view label; one lock for all web views.
class ChannelDataQueue {
 public:
  /// Stores the body under a new data id.
  std::uint32_t push(const std::string& webview, BridgeBody body);
  /// Takes the entry out, or nothing when it is not stored.
  std::optional<BridgeBody> take(const std::string& webview, std::uint32_t id);
  /// Drops every entry of a web view that is gone.
  void forget(const std::string& webview);
  std::size_t size(const std::string& webview) const;

 private:
  struct PerWebView {
    std::uint32_t next = 0;
    std::map<std::uint32_t, BridgeBody> entries;
  };
  mutable std::mutex m_lock;
  std::map<std::string, PerWebView, std::less<>> m_queues;
};

/// Sends a body to a page callback (no index): inline when small, else stored and fetched.
/// A body that cannot be written goes to the `error` callback as the writer's text.
void send_to_page_callback(const ApplicationHandle& app, const std::string& webview, CallbackId callback,
                           CallbackId error, const BridgeBody& body);

/// A channel to one page function of one web view. It holds the application weakly: the
/// application's own tables (menus, listeners, resources) keep channels.
class PageChannel {
 public:
  PageChannel(const ApplicationHandle& app, std::string webview, CallbackId callback)
      : m_app(app.weak()), m_webview(std::move(webview)), m_callback(callback) {}

  /// Sends one message; its index is the number of messages sent before it. A body that
  /// cannot be written is not sent and takes no index: the writer's text is returned, as
  /// is kApplicationGone once the application is going away.
  Result<void> send(const BridgeBody& body);
  /// Tells the page that no more messages follow.
  void close();

  CallbackId id() const { return m_callback; }
  const std::string& webview() const { return m_webview; }

 private:
  std::weak_ptr<Application> m_app;
  std::string m_webview;
  CallbackId m_callback;
  std::atomic<std::uint32_t> m_counter{0};
};

inline constexpr const char* kApplicationGone = "the application is going away";

/// Parses a channel argument of the form "__CHANNEL__:<id>".
Result<CallbackId> parse_channel_value(const JsonValue& value);

/// The channel-fetch command's work: the stored body named by the channel-data header.
Result<BridgeBody> fetch_channel_data(ChannelDataQueue& queue, const std::string& webview,
                                      const platform::HeaderList& headers);

}  // namespace harbor::bridge
