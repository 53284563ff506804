#include "harbor/bridge/request.h"

#include <algorithm>
#include <charconv>

#include "harbor/bridge/command.h"
#include "harbor/bridge/json_decode.h"
#include "harbor/bridge/names.h"
#include "harbor/support/percent.h"
#include "harbor/support/utf.h"

namespace harbor::bridge {

namespace {

bool is_printable(std::string_view text) {
  return std::ranges::all_of(text, [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 32 && b <= 126);
  });
}

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Takes a token from the front of `text`.
std::string_view take_token(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && is_token_char(text[n])) ++n;
  std::string_view token = text.substr(0, n);
  text.remove_prefix(n);
  return token;
}

// Takes a quoted string (with its quoted pairs) from the front of `text`; false when it is
// not one. The header is printable ASCII already.
bool take_quoted(std::string_view& text) {
  if (text.empty() || text.front() != '"') return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      if (++i == text.size()) return false;
    } else if (text[i] == '"') {
      text.remove_prefix(i + 1);
      return true;
    }
  }
  return false;
}

// The media type's essence ("type/subtype", lower case), or nothing when the header is not
// a media type: type "/" subtype *( OWS ";" OWS [ token "=" ( token / quoted-string ) ] ).
std::optional<std::string> media_type_essence(std::string_view header) {
  std::string_view rest = trim(header);
  std::string_view type = take_token(rest);
  if (type.empty() || rest.empty() || rest.front() != '/') return std::nullopt;
  rest.remove_prefix(1);
  std::string_view subtype = take_token(rest);
  if (subtype.empty()) return std::nullopt;
  std::string out(header.data() + (type.data() - header.data()), type.size() + 1 + subtype.size());
  while (!rest.empty()) {
    rest = trim(rest);
    if (rest.empty()) break;
    if (rest.front() != ';') return std::nullopt;
    rest = trim(rest.substr(1));
    if (rest.empty() || rest.front() == ';') continue;
    if (take_token(rest).empty() || rest.empty() || rest.front() != '=') return std::nullopt;
    rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '"') {
      if (!take_quoted(rest)) return std::nullopt;
    } else if (take_token(rest).empty()) {
      return std::nullopt;
    }
  }
  std::ranges::transform(out, out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

std::optional<std::uint32_t> parse_decimal_u32(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The header's value, read in place.
Result<const std::string*> required_text_header(const platform::HeaderList& headers, std::string_view name) {
  const std::string* value = find_header(headers, name);
  if (!value) return make_error("missing " + std::string(name) + " header");
  if (!is_printable(*value)) return make_error(std::string(name) + " header value must be a string");
  return value;
}

Result<CallbackId> callback_header(const platform::HeaderList& headers, std::string_view name) {
  auto text = required_text_header(headers, name);
  if (!text) return text.take_error();
  auto id = parse_decimal_u32(**text);
  if (!id) return make_error(std::string(name) + " header value must be a numeric string");
  return *id;
}

// A page sends every call from the same address: the last one parsed, per thread, is
// reused (parsing costs more than the copy).
Result<support::Url> parse_page_url(const std::string& text) {
  thread_local std::string last_text;
  thread_local std::optional<support::Url> last_url;
  if (last_url && text == last_text) return *last_url;
  auto url = support::Url::parse(text);
  if (!url) return url;
  last_text = text;
  last_url = *url;
  return url;
}

}  // namespace

std::string command_key_from_url(std::string_view url) {
  std::string_view rest = url;
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
    auto slash = rest.find('/');
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with('/')) rest.remove_prefix(1);
  std::string key = support::percent_decode(rest);
  // ASCII is valid UTF-8 as it stands.
  if (support::is_ascii(key)) return key;
  return support::utf8_scrub(key);
}

Result<ProtocolHead> decode_protocol_head(platform::SchemeRequest& in) {
  ProtocolHead head;
  BridgeRequest& out = head.request;
  out.command_key = command_key_from_url(in.url);

  head.content_type = "application/octet-stream";
  if (const std::string* header = find_header(in.headers, "content-type"); header && is_printable(*header)) {
    auto essence = media_type_essence(*header);
    if (!essence) return make_error("unknown content type");
    head.content_type = std::move(*essence);
  }

  auto call_key = required_text_header(in.headers, kCallKeyHeader);
  if (!call_key) return call_key.take_error();
  out.call_key = **call_key;

  const std::string* origin = find_header(in.headers, "Origin");
  if (!origin) return make_error("missing Origin header");
  if (!is_printable(*origin)) return make_error("Origin header value must be a string");
  auto page = parse_page_url(*origin);
  if (!page) return make_error("Origin header is not a valid URL");
  out.page_url = std::move(page).value();

  auto callback = callback_header(in.headers, kCallbackHeader);
  if (!callback) return callback.take_error();
  out.callback = *callback;
  auto error = callback_header(in.headers, kErrorHeader);
  if (!error) return error.take_error();
  out.error = *error;
  out.headers = std::move(in.headers);
  return head;
}

Result<BridgeBody> decode_protocol_body(std::string_view content_type, std::vector<std::uint8_t> body) {
  if (body.size() > kMaxRequestSize) return make_error(request_too_large_text());
  if (content_type == "application/octet-stream") return BridgeBody(std::move(body));
  if (content_type != "application/json") return make_error("content type " + std::string(content_type) + " is not implemented");
  if (body.empty()) return BridgeBody(JsonValue::object());
  auto parsed = decode_json(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), kMaxNestingDepth);
  if (!parsed) return parsed.take_error();
  return BridgeBody(std::move(parsed).value());
}

Result<BridgeRequest> decode_protocol_request(platform::SchemeRequest in) {
  auto head = decode_protocol_head(in);
  if (!head) return head.take_error();
  auto body = decode_protocol_body(head->content_type, std::move(in.body));
  if (!body) return body.take_error();
  head->request.body = std::move(body).value();
  return std::move(head->request);
}

std::string request_too_large_text() {
  return "request body larger than the maximum of " + std::to_string(kMaxRequestSize) + " bytes";
}

std::string message_too_large_text() {
  return "posted message larger than the maximum of " + std::to_string(kMaxRequestSize) + " bytes";
}

namespace {

bool take(std::string_view& text, std::string_view literal) {
  if (!text.starts_with(literal)) return false;
  text.remove_prefix(literal.size());
  return true;
}

// Printable ASCII without quotes or escapes: its JSON string is the text itself.
bool is_plain_string(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; });
}

// A plain JSON string's text, the opening quote taken already, up to its closing quote.
std::optional<std::string_view> take_plain_string(std::string_view& text) {
  const auto end = text.find('"');
  if (end == std::string_view::npos || !is_plain_string(text.substr(0, end))) return std::nullopt;
  std::string_view out = text.substr(0, end);
  text.remove_prefix(end + 1);
  return out;
}

// A callback id as JSON writes an integer: digits without a leading zero, within 32 bits.
std::optional<CallbackId> take_plain_id(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  if (n == 0 || (n > 1 && text.front() == '0')) return std::nullopt;
  auto id = parse_decimal_u32(text.substr(0, n));
  if (id) text.remove_prefix(n);
  return id;
}

}  // namespace

std::optional<PostedCall> read_plain_posted_call(std::string_view text) {
  constexpr std::string_view kOptions =
      ",\"options\":{\"headers\":{\"Content-Type\":\"application/json\"},\"customProtocolIpcBlocked\":";
  static const std::string kKeyMember = ",\"" + std::string(kCallKeyMember) + "\":\"";
  PostedCall out;
  if (!take(text, "{\"cmd\":\"")) return std::nullopt;
  auto cmd = take_plain_string(text);
  if (!cmd || !take(text, ",\"callback\":")) return std::nullopt;
  auto callback = take_plain_id(text);
  if (!callback || !take(text, ",\"error\":")) return std::nullopt;
  auto error = take_plain_id(text);
  if (!error || !take(text, kOptions)) return std::nullopt;
  if (take(text, "true")) out.custom_protocol_blocked = true;
  else if (!take(text, "false")) return std::nullopt;
  if (!take(text, "},\"payload\":") || !text.ends_with("\"}")) return std::nullopt;
  // The call key is the last member, and its text holds no quote: the last key member is
  // the message's own, whatever the payload holds.
  const auto key_at = text.rfind(kKeyMember);
  // The closing quote is not the key member's opening one.
  if (key_at == std::string_view::npos || text.size() < key_at + kKeyMember.size() + 2) return std::nullopt;
  std::string_view key = text.substr(key_at + kKeyMember.size());
  key.remove_suffix(2);
  if (!is_plain_string(key)) return std::nullopt;
  // A payload that does not parse on its own takes the whole reading, for its error text;
  // so does one with a NUL byte, where the JSON reader stops as at the end of its input.
  std::string_view payload_text = text.substr(0, key_at);
  if (payload_text.find('\0') != std::string_view::npos) return std::nullopt;
  auto payload = decode_json(payload_text, kMaxNestingDepth);
  if (!payload) return std::nullopt;
  out.request.command_key = std::string(*cmd);
  out.request.callback = *callback;
  out.request.error = *error;
  out.request.call_key = std::string(key);
  out.request.headers.emplace_back("Content-Type", "application/json");
  out.request.body = BridgeBody(std::move(payload).value());
  return out;
}

namespace {

// Any posted text: the whole text as a JSON document, released as soon as it is parsed.
Result<PostedCall> read_whole_posted_call(std::string&& text) {
  // One level more than a protocol body: the payload sits inside the message object.
  auto parsed = decode_json(text, kMaxNestingDepth + 1);
  std::string().swap(text);
  if (!parsed) return parsed.take_error();
  JsonValue& root = *parsed;
  if (!root.is_object()) return make_error("invalid type: expected a message object");
  auto member = [&](std::string_view name) -> JsonValue* {
    auto it = root.find(name);
    return it == root.end() ? nullptr : &*it;
  };
  PostedCall out;
  JsonValue* cmd = member("cmd");
  if (!cmd) return make_error("missing field `cmd`");
  if (!cmd->is_string()) return make_error("invalid type for `cmd`: expected a string");
  out.request.command_key = std::move(cmd->get_ref<std::string&>());
  for (auto [name, target] : {std::pair{"callback", &out.request.callback}, std::pair{"error", &out.request.error}}) {
    const JsonValue* v = member(name);
    if (!v) return make_error(std::string("missing field `") + name + "`");
    auto id = as_u32(*v);
    if (!id) return make_error(std::string("invalid type for `") + name + "`: expected u32");
    *target = *id;
  }
  JsonValue* payload = member("payload");
  if (!payload) return make_error("missing field `payload`");
  const JsonValue* key = member(kCallKeyMember);
  if (!key) return make_error("missing field `" + std::string(kCallKeyMember) + "`");
  if (!key->is_string()) return make_error("invalid type for `" + std::string(kCallKeyMember) + "`: expected a string");
  out.request.call_key = key->get<std::string>();
  if (JsonValue* options = member("options"); options && !options->is_null()) {
    if (!options->is_object()) return make_error("invalid type for `options`: expected a map");
    if (auto headers = options->find("headers"); headers != options->end() && !headers->is_null()) {
      if (!headers->is_object()) return make_error("invalid type for `headers`: expected a map");
      for (auto& [name, value] : headers->items()) {
        if (!value.is_string()) return make_error("invalid type for header `" + name + "`: expected a string");
        out.request.headers.emplace_back(name, std::move(value.get_ref<std::string&>()));
      }
    }
    if (auto blocked = options->find("customProtocolIpcBlocked"); blocked != options->end() && !blocked->is_null()) {
      if (!blocked->is_boolean()) return make_error("invalid type for `customProtocolIpcBlocked`: expected a boolean");
      out.custom_protocol_blocked = blocked->get<bool>();
    }
  }
  // The page marks raw payloads (bytes) as the protocol transport does, by their content
  // type, so a handler sees the same body on both transports.
  const std::string* type = find_header(out.request.headers, "content-type");
  if (type && media_type_essence(*type) == "application/octet-stream") {
    auto bytes = byte_array(*payload);
    if (!bytes) return make_error("invalid type for `payload`: expected a sequence of bytes");
    out.request.body = BridgeBody(std::move(*bytes));
  } else {
    out.request.body = BridgeBody(std::move(*payload));
  }
  return out;
}

}  // namespace

Result<PostedCall> decode_posted_message(platform::PostedMessage message) {
  if (message.body.size() > kMaxRequestSize) return make_error(message_too_large_text());
  std::optional<PostedCall> plain = read_plain_posted_call(message.body);
  Result<PostedCall> call = plain ? Result<PostedCall>(std::move(*plain)) : read_whole_posted_call(std::move(message.body));
  std::string().swap(message.body);
  if (!call) return call;
  auto page = parse_page_url(message.source_url);
  if (!page) return make_error("the posting page's address is not a valid URL: " + page.error().message);
  call->request.page_url = std::move(page).value();
  return call;
}

}  // namespace harbor::bridge
