#include "harbor/bridge/channel.h"

#include <charconv>

#include "harbor/bridge/answer.h"
#include "harbor/bridge/bridge.h"
#include "harbor/bridge/names.h"
#include "harbor/bridge/texts.h"

namespace harbor::bridge {

std::uint32_t ChannelDataQueue::push(const std::string& webview, BridgeBody body) {
  std::lock_guard lock(m_lock);
  auto& queue = m_queues[webview];
  // Skip ids still waiting to be fetched once the counter has wrapped.
  while (queue.entries.count(queue.next)) ++queue.next;
  const std::uint32_t id = queue.next++;
  queue.entries.emplace(id, std::move(body));
  return id;
}

std::optional<BridgeBody> ChannelDataQueue::take(const std::string& webview, std::uint32_t id) {
  std::lock_guard lock(m_lock);
  auto queue = m_queues.find(webview);
  if (queue == m_queues.end()) return std::nullopt;
  auto it = queue->second.entries.find(id);
  if (it == queue->second.entries.end()) return std::nullopt;
  BridgeBody body = std::move(it->second);
  queue->second.entries.erase(it);
  return body;
}

void ChannelDataQueue::forget(const std::string& webview) {
  std::lock_guard lock(m_lock);
  m_queues.erase(webview);
}

std::size_t ChannelDataQueue::size(const std::string& webview) const {
  std::lock_guard lock(m_lock);
  auto queue = m_queues.find(webview);
  return queue == m_queues.end() ? 0 : queue->second.entries.size();
}

namespace {

std::string bridge_object() { return "window." + std::string(kBridgeObject); }

std::string bytes_array(const Bytes& bytes) {
  std::string out = "[";
  out.reserve(bytes.size() * 4 + 2);
  char digits[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, bytes[i]);
    out.append(digits, end);
  }
  out += ']';
  return out;
}

// The message expression for a body: inline when small, else a fetch of the stored body
// whose result goes to `deliver` (a JS function of the fetched value).
struct Delivery {
  std::optional<std::string> inline_value;  // a JS expression
  std::optional<std::uint32_t> stored_id;
  std::optional<std::string> error;
};

Delivery prepare(const ApplicationHandle& app, const std::string& webview, const BridgeBody& body) {
  if (body.is_raw()) {
    if (body.raw().size() < kInlineRawLimit) return {"new Uint8Array(" + bytes_array(body.raw()) + ").buffer", {}, {}};
  } else {
    auto text = json_text(body);
    if (!text) return {{}, {}, text.error().message};
    if (text->size() < kInlineJsonLimit) return {json_expression(std::move(text).value()), {}, {}};
  }
  return {{}, Bridge::of(app).channel_data().push(webview, body), {}};
}

std::string fetch_script(std::uint32_t id, const std::string& on_value) {
  return bridge_object() + ".invoke(" + single_quoted(kChannelFetchKey) + ", null, {headers: {" +
         single_quoted(kChannelDataHeader) + ": '" + std::to_string(id) + "'}}).then(function (value) { " + on_value +
         " }).catch(function (error) { console.error(error) })";
}

}  // namespace

void send_to_page_callback(const ApplicationHandle& app, const std::string& webview, CallbackId callback,
                           CallbackId error, const BridgeBody& body) {
  Delivery d = prepare(app, webview, body);
  if (d.error) return evaluate_in_webview(app, webview, format_callback_script(error, JsonValue(*d.error), error));
  const std::string run = bridge_object() + ".runCallback(" + std::to_string(callback) + ", ";
  if (d.inline_value) return evaluate_in_webview(app, webview, run + *d.inline_value + ")");
  evaluate_in_webview(app, webview, fetch_script(*d.stored_id, run + "value)"));
}

Result<void> PageChannel::send(const BridgeBody& body) {
  auto strong = m_app.lock();
  if (!strong) return make_error(kApplicationGone);
  const ApplicationHandle app(std::move(strong));
  Delivery d = prepare(app, m_webview, body);
  if (d.error) return make_error(*d.error);
  const std::uint32_t index = m_counter.fetch_add(1);
  const std::string run = bridge_object() + ".runCallback(" + std::to_string(m_callback) + ", {message: ";
  const std::string tail = ", index: " + std::to_string(index) + "})";
  if (d.inline_value) evaluate_in_webview(app, m_webview, run + *d.inline_value + tail);
  else evaluate_in_webview(app, m_webview, fetch_script(*d.stored_id, run + "value" + tail));
  return {};
}

void PageChannel::close() {
  auto strong = m_app.lock();
  if (!strong) return;
  evaluate_in_webview(ApplicationHandle(std::move(strong)), m_webview,
                      bridge_object() + ".runCallback(" + std::to_string(m_callback) +
                          ", {end: true, index: " + std::to_string(m_counter.load()) + "})");
}

Result<CallbackId> parse_channel_value(const JsonValue& value) {
  if (!value.is_string()) {
    return make_error("invalid channel value `" + value.dump(-1, ' ', false, JsonValue::error_handler_t::replace) +
                      "`, expected a string in the `" + std::string(kChannelPrefix) + "ID` format");
  }
  const auto& text = value.get_ref<const std::string&>();
  if (!text.starts_with(kChannelPrefix)) {
    return make_error("invalid channel value `" + text + "`, expected a string in the `" + std::string(kChannelPrefix) +
                      "ID` format");
  }
  std::string_view digits(text);
  digits.remove_prefix(kChannelPrefix.size());
  CallbackId id = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) return make_error("invalid channel ID");
  return id;
}

Result<BridgeBody> fetch_channel_data(ChannelDataQueue& queue, const std::string& webview,
                                      const platform::HeaderList& headers) {
  const std::string* header = find_header(headers, kChannelDataHeader);
  if (!header) return make_error("missing channel id header");
  std::uint32_t id = 0;
  auto [end, ec] = std::from_chars(header->data(), header->data() + header->size(), id);
  if (header->empty() || ec != std::errc{} || end != header->data() + header->size()) return make_error(std::string(texts::kChannelDataNotFound));
  auto body = queue.take(webview, id);
  if (!body) return make_error(std::string(texts::kChannelDataNotFound));
  return std::move(*body);
}

}  // namespace harbor::bridge
