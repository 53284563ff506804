// The updater's HTTP client on WinHTTP.
#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <memory>
#include <vector>

#include "harbor/platform/http.h"
#include "harbor/platform/win32/wide.h"

#ifndef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 0x00002000
#endif
#ifndef WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY
#define WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY 4
#endif

namespace harbor::platform {

namespace {

struct InternetCloser {
  void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using Handle = std::unique_ptr<void, InternetCloser>;

std::string winhttp_error_text(DWORD code) {
  // The same words whichever layer noticed it (Wine reports the socket's code).
  if (code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT) return "operation timed out (" + std::to_string(code) + ")";
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (!n) return win32::system_error_text(code) + " (" + std::to_string(code) + ")";
  std::wstring text(buffer, n);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) text.pop_back();
  return win32::narrow(text) + " (" + std::to_string(code) + ")";
}

Error failure(const HttpRequest& request, std::string_view what) {
  return make_error("error sending request for url (" + request.url + "): " + std::string(what) + ": " +
                    winhttp_error_text(GetLastError()));
}

std::wstring query_text(HINTERNET request, DWORD level) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, level, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
  if (size == 0) return {};
  std::wstring out(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, level, WINHTTP_HEADER_NAME_BY_INDEX, out.data(), &size, WINHTTP_NO_HEADER_INDEX))
    return {};
  out.resize(size / sizeof(wchar_t));
  return out;
}

HttpResponseHead read_head(HINTERNET request) {
  HttpResponseHead head;
  DWORD status = 0, size = sizeof(status);
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  head.status = static_cast<int>(status);
  head.reason = win32::narrow(query_text(request, WINHTTP_QUERY_STATUS_TEXT));
  if (head.reason.empty()) head.reason = std::string(http_reason_phrase(head.status));
  const std::string raw = win32::narrow(query_text(request, WINHTTP_QUERY_RAW_HEADERS_CRLF));
  std::size_t start = raw.find("\r\n");  // past the status line
  while (start != std::string::npos && start + 2 < raw.size()) {
    std::size_t end = raw.find("\r\n", start + 2);
    std::string line = raw.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
    if (auto colon = line.find(':'); colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
      head.headers.emplace_back(line.substr(0, colon), value);
    }
    start = end;
  }
  return head;
}

// Whether WinHTTP's default configuration (the one `netsh winhttp set proxy` writes) names a proxy.
bool winhttp_names_a_proxy() {
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetDefaultProxyConfiguration(&info)) return false;
  const bool named = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy && *info.lpszProxy;
  if (info.lpszProxy) GlobalFree(info.lpszProxy);
  if (info.lpszProxyBypass) GlobalFree(info.lpszProxyBypass);
  return named;
}

// WinHTTP takes a proxy as "server[:port]" (only HTTP proxies are used): a scheme or a path
// (even "/") would be read as part of the server's name.
std::string proxy_server(const std::string& url) {
  const auto scheme_end = url.find("://");
  std::string_view rest = std::string_view(url).substr(scheme_end == std::string::npos ? 0 : scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);  // no credentials
  return std::string(rest);
}

}  // namespace

// WinHTTP speaks to HTTP proxies only.
bool proxy_scheme_supported(std::string_view scheme) { return scheme == "http"; }

Result<void> http_get(const HttpRequest& request, const HttpHeadSink& on_head, const HttpChunkSink& on_chunk) {
  std::wstring url = win32::widen(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = parts.dwSchemeLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return failure(request, "bad URL");
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  const std::wstring agent = win32::widen(request.user_agent);
  const std::wstring proxy = request.proxy ? win32::widen(proxy_server(*request.proxy)) : std::wstring();
  HINTERNET raw_session = nullptr;
  if (request.proxy) {
    raw_session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(), WINHTTP_NO_PROXY_BYPASS, 0);
  } else {
    // The system's proxy: WinHTTP's own configuration when it names one, else the automatic
    // handling of the user's settings (older systems know only the default-proxy form).
    if (!winhttp_names_a_proxy())
      raw_session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
    if (!raw_session)
      raw_session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
  }
  if (!raw_session) return failure(request, "failed to create the HTTP client");
  Handle session(raw_session);
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols))) {
    protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols));
  }
  DWORD redirects = 10;
  WinHttpSetOption(session.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof(redirects));
  // WinHTTP's time-outs bound each step; the deadline bounds the whole exchange, as a body
  // that trickles in would pass every step's.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (request.timeout_ms) {
    const int t = static_cast<int>(std::min<std::uint64_t>(*request.timeout_ms, 0x7fffffff));
    WinHttpSetTimeouts(session.get(), t, t, t, t);
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(t);
  }

  Handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return failure(request, "failed to connect");
  Handle req(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
  if (!req) return failure(request, "failed to open the request");
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  WinHttpSetOption(req.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));
  DWORD flags = 0;
  if (request.accept_invalid_certs)
    flags |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE |
             SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
  if (request.accept_invalid_hostnames) flags |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
  if (flags && secure) WinHttpSetOption(req.get(), WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof(flags));

  std::wstring header_block;
  for (const auto& [name, value] : request.headers) header_block += win32::widen(name + ": " + value) + L"\r\n";
  if (!WinHttpSendRequest(req.get(), header_block.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : header_block.c_str(),
                          static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return failure(request, "failed to send the request");
  if (!WinHttpReceiveResponse(req.get(), nullptr)) return failure(request, "no response");

  HttpResponseHead head = read_head(req.get());
  std::optional<std::uint64_t> expected;
  if (const std::string* length = head.find("Content-Length")) {
    try {
      expected = std::stoull(*length);
    } catch (...) {
    }
  }
  if (auto r = on_head(head); !r) return r;
  std::vector<std::uint8_t> buffer(512 * 1024);
  std::uint64_t received = 0;
  for (;;) {
    DWORD got = 0;
    if (!WinHttpReadData(req.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got))
      return failure(request, "error decoding response body");
    if (got == 0) break;
    if (deadline && std::chrono::steady_clock::now() > *deadline)
      return make_error("error sending request for url (" + request.url + "): operation timed out");
    received += got;
    if (auto r = on_chunk({buffer.data(), got}); !r) return r;
  }
  // WinHTTP may report a connection closed early as the body's end.
  if (expected && received < *expected)
    return make_error("error sending request for url (" + request.url +
                      "): error decoding response body: the connection closed before the whole body arrived");
  return {};
}

}  // namespace harbor::platform
