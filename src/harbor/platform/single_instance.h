// The operating-system side of one instance per user: the claim (named mutex / file
// lock), the running instance's receiver (hidden window / Unix socket) and the sender
// of a second start. The single-instance plugin runs the search and hand-over on top.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace harbor::platform {

/// The three object names, each the application identifier with its suffix.
struct SingleInstanceNames {
  std::string mutex;         // identifier + "-sim"
  std::string window_class;  // identifier + "-sic"
  std::string window_title;  // identifier + "-siw"
};

/// One received message: its form (dwData) and payload; no payload for a null lpData.
struct HandOverMessage {
  std::uint64_t form = 0;
  std::optional<std::string_view> payload;
};

/// Runs on the event-loop thread for each message; its result is the message's answer.
using HandOverReceiver = std::function<std::intptr_t(const HandOverMessage&)>;

/// The outcome of one send: the system error code when it failed or timed out.
struct SendOutcome {
  bool delivered = false;
  unsigned long error = 0;
};

/// Largest payload the Linux receiver takes; a Windows command line (32767 UTF-16 units)
/// and a long working directory fit well inside it.
inline constexpr std::size_t kHandOverPayloadLimit = 1 << 20;

/// What claiming leaves: in a first instance it holds the mutex (and later the receiver)
/// until released; in a second instance it reaches the running one.
class SingleInstanceClaim {
 public:
  virtual ~SingleInstanceClaim() = default;

  /// True when another instance held the claim already (ERROR_ALREADY_EXISTS).
  virtual bool already_running() const = 0;

  /// First instance: makes the receiver (class, window and its data; or the socket).
  /// Failures are silent: later second starts then find no receiver.
  virtual void listen(HandOverReceiver receive) = 0;

  /// Second instance: one search for the running instance's receiver.
  virtual bool find_running() = 0;
  /// Second instance: lets the found instance's process take the foreground.
  virtual void allow_foreground() = 0;
  /// Second instance: sends one message and waits for its answer up to `timeout_ms`.
  virtual SendOutcome send(std::uint64_t form, std::string_view payload, unsigned timeout_ms) = 0;
};

/// The claim on this machine's objects (CreateMutexW / flock). Never fails: a claim that
/// cannot be made counts as a first instance.
std::unique_ptr<SingleInstanceClaim> claim_os_single_instance(const SingleInstanceNames& names);

}  // namespace harbor::platform
