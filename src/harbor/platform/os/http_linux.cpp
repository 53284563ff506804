// The updater's HTTP client on libcurl.
#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

#include "harbor/platform/http.h"

namespace harbor::platform {

namespace {

struct Transfer {
  const HttpHeadSink* on_head;
  const HttpChunkSink* on_chunk;
  HttpResponseHead head;
  bool head_sent = false;
  std::optional<Error> sink_error;

  bool send_head() {
    if (head_sent) return true;
    head_sent = true;
    if (head.reason.empty()) head.reason = std::string(http_reason_phrase(head.status));
    if (auto r = (*on_head)(head); !r) {
      sink_error = r.take_error();
      return false;
    }
    return true;
  }
};

std::string trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return std::string(s);
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect or an interim answer) starts over.
    t->head = {};
    auto first = line.find(' ');
    if (first != std::string_view::npos) {
      std::string_view rest = line.substr(first + 1);
      t->head.status = std::atoi(std::string(rest.substr(0, 3)).c_str());
      if (rest.size() > 4) t->head.reason = trim(rest.substr(4));
    }
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    t->head.headers.emplace_back(std::string(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->send_head()) return 0;
  if (auto r = (*t->on_chunk)({reinterpret_cast<const std::uint8_t*>(data), size * count}); !r) {
    t->sink_error = r.take_error();
    return 0;
  }
  return size * count;
}

}  // namespace

bool proxy_scheme_supported(std::string_view scheme) {
  for (std::string_view known : {"http", "https", "socks4", "socks4a", "socks5", "socks5h"})
    if (scheme == known) return true;
  return false;
}

Result<void> http_get(const HttpRequest& request, const HttpHeadSink& on_head, const HttpChunkSink& on_chunk) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  CURL* curl = curl_easy_init();
  if (!curl) return make_error("failed to create the HTTP client");
  char error_text[CURL_ERROR_SIZE] = {};
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
  // curl would add "Accept: */*" of its own when the list has none; the caller always sets one.

  Transfer transfer{&on_head, &on_chunk, {}, false, std::nullopt};
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  if (request.timeout_ms) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(*request.timeout_ms));
  // The platform's trust store, or the one OpenSSL's SSL_CERT_FILE names.
  if (const char* ca = std::getenv("SSL_CERT_FILE"); ca && *ca) curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
  if (request.accept_invalid_certs) curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
  if (request.accept_invalid_hostnames || request.accept_invalid_certs) curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  // Without a proxy of the call, libcurl follows the environment's proxy variables.
  if (request.proxy) curl_easy_setopt(curl, CURLOPT_PROXY, request.proxy->c_str());

  CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (transfer.sink_error) return std::move(*transfer.sink_error);
  if (code != CURLE_OK) {
    std::string text = error_text[0] ? error_text : curl_easy_strerror(code);
    return make_error("error sending request for url (" + request.url + "): " + text);
  }
  if (!transfer.send_head()) return std::move(*transfer.sink_error);
  return {};
}

}  // namespace harbor::platform
