#include "harbor/bridge/request.h"

#include <algorithm>
#include <charconv>

#include "harbor/bridge/names.h"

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

bool is_token(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_token_char); }

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The media type's essence ("type/subtype", lower case), or nothing when it is not one.
std::optional<std::string> media_type_essence(std::string_view header) {
  std::string_view essence = trim(header.substr(0, header.find(';')));
  auto slash = essence.find('/');
  if (slash == std::string_view::npos || !is_token(essence.substr(0, slash)) || !is_token(essence.substr(slash + 1)))
    return std::nullopt;
  // Parameters: name=value pairs (values may be quoted).
  std::string_view rest = header.find(';') == std::string_view::npos ? std::string_view{} : header.substr(header.find(';') + 1);
  while (!trim(rest).empty()) {
    std::string_view param = trim(rest.substr(0, rest.find(';')));
    rest = rest.find(';') == std::string_view::npos ? std::string_view{} : rest.substr(rest.find(';') + 1);
    if (param.empty()) continue;
    auto eq = param.find('=');
    if (eq == std::string_view::npos || !is_token(param.substr(0, eq))) return std::nullopt;
  }
  std::string out(essence);
  std::ranges::transform(out, out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

std::optional<std::uint32_t> parse_decimal_u32(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Result<std::string> required_text_header(const platform::HeaderList& headers, std::string_view name) {
  const std::string* value = find_header(headers, name);
  if (!value) return make_error("missing " + std::string(name) + " header");
  if (!is_printable(*value)) return make_error(std::string(name) + " header value must be a string");
  return *value;
}

Result<CallbackId> callback_header(const platform::HeaderList& headers, std::string_view name) {
  auto text = required_text_header(headers, name);
  if (!text) return text.take_error();
  auto id = parse_decimal_u32(*text);
  if (!id) return make_error(std::string(name) + " header value must be a numeric string");
  return *id;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    std::size_t len = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Second-byte ranges that rule out overlong forms, surrogates and values past U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
    std::size_t good = 1;
    while (good < len && i + good < bytes.size()) {
      auto c = static_cast<unsigned char>(bytes[i + good]);
      if (good == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) break;
      ++good;
    }
    if (good == len) out.append(bytes.substr(i, len));
    else out += kReplacement;  // a maximal invalid prefix becomes one replacement
    i += good;
  }
  return out;
}

std::string command_key_from_url(std::string_view url) {
  std::string_view rest = url;
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
    auto slash = rest.find('/');
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with('/')) rest.remove_prefix(1);
  return utf8_lossy(percent_decode(rest));
}

Result<BridgeRequest> decode_protocol_request(const platform::SchemeRequest& in) {
  BridgeRequest out;
  out.command_key = command_key_from_url(in.url);

  std::string content_type = "application/octet-stream";
  if (const std::string* header = find_header(in.headers, "content-type"); header && is_printable(*header)) {
    auto essence = media_type_essence(*header);
    if (!essence) return make_error("unknown content type");
    content_type = std::move(*essence);
  }

  auto call_key = required_text_header(in.headers, kCallKeyHeader);
  if (!call_key) return call_key.take_error();
  out.call_key = std::move(call_key).value();

  const std::string* origin = find_header(in.headers, "Origin");
  if (!origin) return make_error("missing Origin header");
  if (!is_printable(*origin)) return make_error("Origin header value must be a string");
  auto page = support::Url::parse(*origin);
  if (!page) return make_error("Origin header is not a valid URL");
  out.page_url = std::move(page).value();

  auto callback = callback_header(in.headers, kCallbackHeader);
  if (!callback) return callback.take_error();
  out.callback = *callback;
  auto error = callback_header(in.headers, kErrorHeader);
  if (!error) return error.take_error();
  out.error = *error;

  if (content_type == "application/octet-stream") {
    out.body = BridgeBody(in.body);
  } else if (content_type == "application/json") {
    if (in.body.empty()) {
      out.body = BridgeBody(JsonValue::object());
    } else {
      JsonValue parsed;
      try {
        parsed = JsonValue::parse(in.body.begin(), in.body.end());
      } catch (const JsonValue::exception& e) {  // parse_error, and out_of_range for numbers like 1e400
        return make_error(e.what());
      }
      out.body = BridgeBody(std::move(parsed));
    }
  } else {
    return make_error("content type " + content_type + " is not implemented");
  }
  out.headers = in.headers;
  return out;
}

Result<PostedCall> decode_posted_message(const platform::PostedMessage& message) {
  JsonValue root;
  try {
    root = JsonValue::parse(message.body);
  } catch (const JsonValue::exception& e) {  // parse_error, and out_of_range for numbers like 1e400
    return make_error(e.what());
  }
  if (!root.is_object()) return make_error("invalid type: expected a message object");
  auto member = [&](const char* name) -> const JsonValue* {
    auto it = root.find(name);
    return it == root.end() ? nullptr : &*it;
  };
  PostedCall out;
  const JsonValue* cmd = member("cmd");
  if (!cmd) return make_error("missing field `cmd`");
  if (!cmd->is_string()) return make_error("invalid type for `cmd`: expected a string");
  out.request.command_key = cmd->get<std::string>();
  for (auto [name, target] : {std::pair{"callback", &out.request.callback}, std::pair{"error", &out.request.error}}) {
    const JsonValue* v = member(name);
    if (!v) return make_error(std::string("missing field `") + name + "`");
    std::uint32_t id = 0;
    if (v->is_number_unsigned() && v->get<std::uint64_t>() <= UINT32_MAX) id = v->get<std::uint32_t>();
    else if (v->is_number_integer() && v->get<std::int64_t>() >= 0 && v->get<std::int64_t>() <= UINT32_MAX) id = static_cast<std::uint32_t>(v->get<std::int64_t>());
    else return make_error(std::string("invalid type for `") + name + "`: expected u32");
    *target = id;
  }
  const JsonValue* payload = member("payload");
  if (!payload) return make_error("missing field `payload`");
  out.request.body = BridgeBody(*payload);
  const JsonValue* key = member(std::string(kCallKeyMember).c_str());
  if (!key) return make_error("missing field `" + std::string(kCallKeyMember) + "`");
  if (!key->is_string()) return make_error("invalid type for `" + std::string(kCallKeyMember) + "`: expected a string");
  out.request.call_key = key->get<std::string>();
  if (const JsonValue* options = member("options"); options && !options->is_null()) {
    if (!options->is_object()) return make_error("invalid type for `options`: expected a map");
    if (auto headers = options->find("headers"); headers != options->end() && !headers->is_null()) {
      if (!headers->is_object()) return make_error("invalid type for `headers`: expected a map");
      for (const auto& [name, value] : headers->items()) {
        if (!value.is_string()) return make_error("invalid type for header `" + name + "`: expected a string");
        out.request.headers.emplace_back(name, value.get<std::string>());
      }
    }
    if (auto blocked = options->find("customProtocolIpcBlocked"); blocked != options->end() && !blocked->is_null()) {
      if (!blocked->is_boolean()) return make_error("invalid type for `customProtocolIpcBlocked`: expected a boolean");
      out.custom_protocol_blocked = blocked->get<bool>();
    }
  }
  auto page = support::Url::parse(message.source_url);
  if (!page) return make_error("the posting page's address is not a valid URL: " + page.error().message);
  out.request.page_url = std::move(page).value();
  return out;
}

}  // namespace harbor::bridge
