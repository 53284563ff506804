/*
 * Serves canned pages over loopback HTTP from one background thread, so a test can run its GUI
 * loop meanwhile. The constructor binds and listens before starting the thread, so clients can
 * connect as soon as it returns. The thread polls the listener, then reads, answers and closes one
 * connection at a time. The page map is not changed after construction and is read without a lock,
 * while the recorded paths are shared with callers under a mutex.
 */
#include "local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace harbor::e2e {
namespace {

constexpr std::size_t kMaxRequestHead = 64 * 1024;
constexpr int kMaxConnections = 200;  // a test that loops on requests cannot spin forever

void send_all(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

LocalHttpServer::LocalHttpServer(std::map<std::string, std::string> pages, int port) : m_pages(std::move(pages)) {
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listener < 0) throw std::runtime_error("socket failed");
  const int reuse = 1;  // a fixed port is free again at once after an earlier run
  ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 16) != 0)
    throw std::runtime_error("bind/listen failed");
  // With port 0 the kernel picks the port at bind, so the real number is read back for origin().
  socklen_t length = sizeof address;
  ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  m_stop = true;
  // The join comes before the close, so the thread never polls a closed or reused descriptor. An
  // idle thread sees the flag within one 50 ms poll.
  m_thread.join();
  ::close(m_listener);
}

std::string LocalHttpServer::origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::vector<std::string> LocalHttpServer::requested_paths() const {
  std::lock_guard lock(m_lock);
  return m_paths;
}

void LocalHttpServer::serve() {
  for (int served = 0; !m_stop && served < kMaxConnections;) {
    pollfd p{m_listener, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ++served;
    answer(client);
    ::close(client);
  }
}

void LocalHttpServer::answer(int client) {
  std::string head;
  char buffer[4096];
  // The whole head is searched after each read, because the blank line may be split across two
  // reads.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestHead) {
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return;  // a silent peer is dropped
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  // "GET /path HTTP/1.1"
  const auto first_space = head.find(' ');
  // For "GET /menus HTTP/1.1" the spaces are at 3 and 10, which gives substr(4, 6), "/menus".
  const auto second_space = head.find(' ', first_space + 1);
  if (first_space == std::string::npos || second_space == std::string::npos) return;
  std::string path = head.substr(first_space + 1, second_space - first_space - 1);
  {
    // Recorded before the lookup, so paths answered with 404 are listed too.
    std::lock_guard lock(m_lock);
    m_paths.push_back(path);
  }
  const auto page = m_pages.find(path);
  const std::string body = page == m_pages.end() ? "not found" : page->second;
  const std::string status = page == m_pages.end() ? "404 Not Found" : "200 OK";
  const std::string type = page == m_pages.end() ? "text/plain" : "text/html; charset=utf-8";
  send_all(client, "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
}

}  // namespace harbor::e2e
