// Building a call's updater and checking the endpoints for a release.
#include <algorithm>

#include "harbor/plugins/updater/updater.h"
#include "harbor/support/log.h"

namespace harbor::plugins::updater {

const char* const kUserAgent = "harbor-plugin-updater/1.0.0";

namespace {

constexpr std::string_view kTarget = "harbor::updater";

bool is_token_char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool has_header(const platform::HttpHeaders& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) {
    return h.first.size() == name.size() && std::equal(name.begin(), name.end(), h.first.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
  });
}

}  // namespace

Result<void> check_header(std::string_view name, std::string_view value) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return is_token_char(static_cast<unsigned char>(c)); }))
    return make_error("invalid HTTP header name");
  for (unsigned char c : value)
    if ((c < 32 && c != '\t') || c == 127) return make_error("failed to parse header value");
  return {};
}

Result<platform::HttpHeaders> read_header_pairs(const JsonValue& value, std::string* type_fault) {
  platform::HttpHeaders out;
  if (value.is_null()) return out;
  auto fault = [&](std::string text) {
    *type_fault = std::move(text);
    return make_error(*type_fault);
  };
  if (!value.is_array()) return fault("expected an array of [name, value] pairs");
  for (const auto& pair : value) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return fault("expected each header as a [name, value] pair of strings");
    const auto& name = pair[0].get_ref<const std::string&>();
    const auto& text = pair[1].get_ref<const std::string&>();
    if (auto r = check_header(name, text); !r) return r.take_error();
    out.emplace_back(name, text);
  }
  return out;
}

Result<void> check_proxy(const std::optional<std::string>& proxy) {
  if (!proxy) return {};
  auto url = support::Url::parse(*proxy);
  if (url && platform::proxy_scheme_supported(url->scheme()) && !url->hostname().empty()) return {};
  return make_error("error building the HTTP client: the proxy " + *proxy + " cannot be used");
}

platform::HttpRequest make_http_request(std::string url, platform::HttpHeaders headers, std::string_view accept,
                                        std::optional<std::uint64_t> timeout_ms, const std::optional<std::string>& proxy,
                                        bool accept_invalid_certs, bool accept_invalid_hostnames) {
  if (!has_header(headers, "Accept")) headers.emplace_back("Accept", std::string(accept));
  platform::HttpRequest request;
  request.url = std::move(url);
  request.headers = std::move(headers);
  request.user_agent = kUserAgent;
  request.timeout_ms = timeout_ms;
  request.proxy = proxy;
  request.accept_invalid_certs = accept_invalid_certs;
  request.accept_invalid_hostnames = accept_invalid_hostnames;
  if (proxy) log::write(log::Level::Debug, kTarget, "using proxy " + *proxy);
  return request;
}

Result<std::shared_ptr<KeptRelease>> check_for_update(const UpdaterState& state, const CallOptions& options,
                                                      const HostFacts& host) {
  const UpdateSettings& s = state.settings;
  if (s.endpoints.empty()) return make_error("Updater does not have any endpoints set.");
  if (!host.executable) return make_error("Failed to determine the path of the running executable.");
  const std::filesystem::path extract_path = host.executable->parent_path();
  if (extract_path.empty()) return make_error("Failed to determine updater package extract path.");

  const TemplateValues values{state.current_version.to_string(), options.target.value_or(host.target), host.arch,
                              host.bundle_type};
  const std::optional<std::string> proxy = options.proxy ? std::optional(options.proxy->href()) : std::nullopt;

  std::optional<Error> last_error;
  std::optional<RemoteRelease> found;
  JsonValue raw;
  for (const auto& endpoint : s.endpoints) {
    auto url = support::Url::parse(template_endpoint(endpoint.href(), values));
    if (!url) return url.take_error();
    log::write(log::Level::Debug, kTarget, "checking for updates " + url->href());
    if (auto r = check_proxy(proxy); !r) return r.take_error();
    auto request = make_http_request(url->href(), options.headers, "application/json", options.timeout_ms, proxy,
                                     s.dangerous_accept_invalid_certs, s.dangerous_accept_invalid_hostnames);
    int status = 0;
    std::string body;
    auto sent = platform::http_get(
        request,
        [&](const platform::HttpResponseHead& head) -> Result<void> {
          status = head.status;
          return {};
        },
        [&](std::span<const std::uint8_t> chunk) -> Result<void> {
          if (status < 200 || status > 299 || status == 204) return {};  // the body is not read
          body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
          return {};
        });
    if (!sent) {
      log::write(log::Level::Error, kTarget, "failed to check for updates: " + sent.error().message);
      last_error = sent.take_error();
      continue;
    }
    if (status < 200 || status > 299) {
      log::write(log::Level::Error, kTarget, "update endpoint did not respond with a successful status code");
      continue;
    }
    if (status == 204) {
      log::write(log::Level::Debug, kTarget, "update endpoint returned 204 No Content");
      return std::shared_ptr<KeptRelease>();
    }
    try {
      raw = JsonValue::parse(body);
    } catch (const JsonValue::exception& e) {
      return make_error("error decoding response body: " + std::string(e.what()));
    }
    log::write(log::Level::Debug, kTarget, "update response: " + raw.dump());
    auto release = read_release_manifest(raw);
    if (!release) {
      log::write(log::Level::Error, kTarget, "failed to deserialize update response: " + release.error().message);
      last_error = release.take_error();
      continue;
    }
    found = std::move(release).value();
    break;
  }
  if (!found) return last_error ? *last_error : make_error("Could not fetch a valid release JSON from the remote");
  log::write(log::Level::Debug, kTarget, "parsed release response " + found->version.to_string());

  if (!is_update(state.current_version, found->version, s.allow_downgrades)) return std::shared_ptr<KeptRelease>();

  std::string key;
  auto platform = select_platform(*found, options.target, values, &key);
  if (!platform) return platform.take_error();

  auto kept = std::make_shared<KeptRelease>();
  if (found->pub_date) {
    auto date = format_rfc3339(*found->pub_date);
    if (!date) return date.take_error();
    kept->date = std::move(date).value();
  }
  kept->current_version = state.current_version;
  kept->version = found->version;
  kept->notes = found->notes;
  kept->raw_json = std::move(raw);
  kept->download_url = platform->url.href();
  kept->signature = platform->signature;
  kept->platform_key = key;
  kept->headers = options.headers;
  kept->timeout_ms = options.timeout_ms;
  kept->proxy = proxy;
  kept->insecure_transport = s.dangerous_insecure_transport_protocol;
  kept->accept_invalid_certs = s.dangerous_accept_invalid_certs;
  kept->accept_invalid_hostnames = s.dangerous_accept_invalid_hostnames;
  kept->require_signed_version = s.require_signed_version;
  kept->install_mode = s.install_mode();
  if (s.windows) kept->installer_args = s.windows->installer_args;
  kept->executable = *host.executable;
  kept->extract_path = extract_path;
  kept->pubkey = s.pubkey;
  kept->product_name = state.product_name;
  kept->arguments = host.arguments;
  return kept;
}

AnswerJson describe_release(const KeptRelease& release, ResourceId rid) {
  AnswerJson out = AnswerJson::object();
  out["rid"] = rid;
  out["currentVersion"] = release.current_version.to_string();
  out["version"] = release.version.to_string();
  out["date"] = release.date ? AnswerJson(*release.date) : AnswerJson(nullptr);
  out["body"] = release.notes ? AnswerJson(*release.notes) : AnswerJson(nullptr);
  // The manifest's members stay in key order, as read.
  out["rawJson"] = AnswerJson::parse(release.raw_json.dump());
  return out;
}

}  // namespace harbor::plugins::updater
