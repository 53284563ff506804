// One instance per user on Linux: an exclusive flock on identifier + "-sim" decides who is
// first; the first listens on a Unix socket identifier + "-siw" beside it. Both live in the
// user's runtime folder, which only the user can enter. A message is dwData (8 bytes,
// little-endian), cbData (4 bytes, little-endian) and the payload; the answer is the
// receiver's result (8 bytes, little-endian).
#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>

#include "harbor/platform/single_instance.h"
#include "harbor/support/log.h"

namespace harbor::platform {
namespace {

constexpr char kLogTarget[] = "harbor::single_instance";
constexpr std::size_t kHeaderSize = 12;
// A connection that has not delivered its whole message by then is dropped, so a stalled
// peer cannot hold the loop's resources.
constexpr guint kReceiveLimitMs = 10000;

bool is_private_folder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// XDG_RUNTIME_DIR when it is the user's own private folder, else a private folder of ours
// in the temporary directory; nothing when neither can be had.
std::optional<std::string> runtime_folder() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/' && is_private_folder(xdg)) return xdg;
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/harbor-runtime-" + std::to_string(geteuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  // Made by someone else, or opened up since: not a place for our socket.
  if (!is_private_folder(folder)) return std::nullopt;
  return folder;
}

void put_le(unsigned char* out, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}
std::uint64_t get_le(const unsigned char* in, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  return value;
}

std::optional<uid_t> peer_uid(int fd) {
  struct ucred cred {};
  socklen_t length = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return std::nullopt;
  return cred.uid;
}

bool make_address(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

class LinuxClaim final : public SingleInstanceClaim {
 public:
  explicit LinuxClaim(const SingleInstanceNames& names) {
    auto folder = runtime_folder();
    if (!folder) return;
    m_socket_path = *folder + "/" + names.window_title;
    m_lock_fd = open((*folder + "/" + names.mutex).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lock_fd < 0) return;
    if (flock(m_lock_fd, LOCK_EX | LOCK_NB) != 0) {
      m_second = errno == EWOULDBLOCK;
      close(m_lock_fd);
      m_lock_fd = -1;
    }
  }

  ~LinuxClaim() override {
    for (auto& [fd, connection] : m_connections) drop_sources(connection);
    for (auto& [fd, connection] : m_connections) close(fd);
    if (m_listen_source) g_source_remove(m_listen_source);
    if (m_listen_fd >= 0) {
      // Gone before the lock is let go: the next first instance binds its own.
      unlink(m_socket_path.c_str());
      close(m_listen_fd);
    }
    if (m_lock_fd >= 0) close(m_lock_fd);
    if (m_peer_fd >= 0) close(m_peer_fd);
  }

  bool already_running() const override { return m_second; }

  void listen(HandOverReceiver receive) override {
    m_receive = std::move(receive);
    // Without the lock there is no telling whose socket is there: leave it.
    if (m_lock_fd < 0) return;
    sockaddr_un address;
    if (!make_address(m_socket_path, address)) return;
    m_listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listen_fd < 0) return;
    // A socket left by an instance that crashed: the lock says it is ours to replace.
    unlink(m_socket_path.c_str());
    if (bind(m_listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen_fd, SOMAXCONN) != 0) {
      close(m_listen_fd);
      m_listen_fd = -1;
      return;
    }
    m_listen_source = g_unix_fd_add(m_listen_fd, G_IO_IN, &LinuxClaim::on_listen_ready, this);
  }

  bool find_running() override {
    sockaddr_un address;
    if (m_socket_path.empty() || !make_address(m_socket_path, address)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || peer_uid(fd) != geteuid()) {
      close(fd);
      return false;
    }
    m_peer_fd = fd;
    return true;
  }

  // The window system gives the running instance the focus without a grant.
  void allow_foreground() override {}

  SendOutcome send(std::uint64_t form, std::string_view payload, unsigned timeout_ms) override {
    if (m_peer_fd < 0) return {false, static_cast<unsigned long>(ENOTCONN)};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string message(kHeaderSize, '\0');
    put_le(reinterpret_cast<unsigned char*>(message.data()), form, 8);
    put_le(reinterpret_cast<unsigned char*>(message.data()) + 8, payload.size(), 4);
    message += payload;
    std::size_t sent = 0;
    while (sent < message.size()) {
      if (int e = wait_for(POLLOUT, deadline); e) return {false, static_cast<unsigned long>(e)};
      const ssize_t n = ::send(m_peer_fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return {false, static_cast<unsigned long>(errno)};
      if (n > 0) sent += static_cast<std::size_t>(n);
    }
    unsigned char answer[8];
    std::size_t got = 0;
    while (got < sizeof answer) {
      if (int e = wait_for(POLLIN, deadline); e) return {false, static_cast<unsigned long>(e)};
      const ssize_t n = recv(m_peer_fd, answer + got, sizeof answer - got, MSG_DONTWAIT);
      if (n == 0) return {false, static_cast<unsigned long>(ECONNRESET)};
      if (n < 0 && errno != EAGAIN && errno != EINTR) return {false, static_cast<unsigned long>(errno)};
      if (n > 0) got += static_cast<std::size_t>(n);
    }
    return {true, 0};
  }

 private:
  struct Connection {
    std::string bytes;
    guint io_source = 0;
    guint timer = 0;
  };
  struct SourceData {
    LinuxClaim* self;
    int fd;
  };

  int wait_for(short events, std::chrono::steady_clock::time_point deadline) const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd p{m_peer_fd, events, 0};
    const int rc = poll(&p, 1, static_cast<int>(left.count()));
    if (rc == 0) return ETIMEDOUT;
    if (rc < 0) return errno == EINTR ? 0 : errno;
    return 0;
  }

  static void drop_sources(Connection& connection) {
    if (connection.io_source) g_source_remove(connection.io_source);
    if (connection.timer) g_source_remove(connection.timer);
    connection.io_source = connection.timer = 0;
  }

  void drop(int fd) {
    auto it = m_connections.find(fd);
    if (it == m_connections.end()) return;
    drop_sources(it->second);
    close(fd);
    m_connections.erase(it);
  }

  static gboolean on_listen_ready(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<LinuxClaim*>(data);
    while (true) {
      const int fd = accept4(self->m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) break;
      const auto uid = peer_uid(fd);
      if (uid != geteuid()) {
        log::warn(kLogTarget, "single_instance refused a hand-over from another user (uid " +
                                  (uid ? std::to_string(*uid) : std::string("unknown")) + ")");
        close(fd);
        continue;
      }
      Connection& connection = self->m_connections[fd];
      auto* source = new SourceData{self, fd};
      connection.io_source = g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                                &LinuxClaim::on_readable, source, [](gpointer p) { delete static_cast<SourceData*>(p); });
      connection.timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kReceiveLimitMs, &LinuxClaim::on_stalled,
                                            new SourceData{self, fd}, [](gpointer p) { delete static_cast<SourceData*>(p); });
    }
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_stalled(gpointer data) {
    auto* source = static_cast<SourceData*>(data);
    auto it = source->self->m_connections.find(source->fd);
    if (it != source->self->m_connections.end()) {
      it->second.timer = 0;  // this source ends with the return below
      source->self->drop(source->fd);
    }
    return G_SOURCE_REMOVE;
  }

  static gboolean on_readable(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<SourceData*>(data)->self;
    auto it = self->m_connections.find(fd);
    if (it == self->m_connections.end()) return G_SOURCE_REMOVE;
    Connection& connection = it->second;
    char buffer[16384];
    while (true) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return G_SOURCE_CONTINUE;
      if (n <= 0) break;  // closed or failed before the message was whole
      connection.bytes.append(buffer, static_cast<std::size_t>(n));
      if (connection.bytes.size() < kHeaderSize) continue;
      const auto* header = reinterpret_cast<const unsigned char*>(connection.bytes.data());
      const std::uint64_t size = get_le(header + 8, 4);
      if (size > kHandOverPayloadLimit) {
        log::warn(kLogTarget, "single_instance refused a hand-over of " + std::to_string(size) + " bytes (more than " +
                                  std::to_string(kHandOverPayloadLimit) + ")");
        break;
      }
      if (connection.bytes.size() < kHeaderSize + size) continue;
      if (connection.bytes.size() > kHeaderSize + size) break;  // more than one message: not a sender of ours
      self->deliver(fd, get_le(header, 8), std::string_view(connection.bytes).substr(kHeaderSize));
      break;
    }
    connection.io_source = 0;  // this source ends with the return below
    self->drop(fd);
    return G_SOURCE_REMOVE;
  }

  void deliver(int fd, std::uint64_t form, std::string_view payload) {
    const std::intptr_t result = m_receive ? m_receive(HandOverMessage{form, payload}) : 0;
    unsigned char answer[8];
    put_le(answer, static_cast<std::uint64_t>(result), 8);
    // Eight bytes always fit the socket's empty send buffer.
    (void)::send(fd, answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  bool m_second = false;
  int m_lock_fd = -1;
  int m_listen_fd = -1;
  int m_peer_fd = -1;
  guint m_listen_source = 0;
  std::string m_socket_path;
  HandOverReceiver m_receive;
  std::map<int, Connection> m_connections;
};

}  // namespace

std::unique_ptr<SingleInstanceClaim> claim_os_single_instance(const SingleInstanceNames& names) {
  return std::make_unique<LinuxClaim>(names);
}

}  // namespace harbor::platform
