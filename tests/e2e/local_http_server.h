// A tiny HTTP/1.1 server on the loopback interface for GUI tests: fixed pages by path,
// one request per connection, every request's path recorded. It stops with its owner.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace harbor::e2e {

class LocalHttpServer {
 public:
  /// Serves `pages` (path -> HTML) on 127.0.0.1 at `port` (0: a free one); other paths get 404.
  explicit LocalHttpServer(std::map<std::string, std::string> pages, int port = 0);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  /// "http://127.0.0.1:<port>"
  std::string origin() const;
  std::vector<std::string> requested_paths() const;

 private:
  void serve();
  void answer(int client);

  std::map<std::string, std::string> m_pages;
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_lock;
  std::vector<std::string> m_paths;
  std::thread m_thread;
};

}  // namespace harbor::e2e
