// The URL Standard's basic URL parser and serialisers (https://url.spec.whatwg.org/);
// the host parser is in url_host.cpp. Input is handled as UTF-8 bytes: every set the parser
// percent-encodes with holds all code points above U+007E, so encoding a code point's
// bytes one by one gives the same text as encoding the code point.
#include "harbor/support/url.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "harbor/support/scheme.h"
#include "harbor/support/url_code_points.h"
#include "harbor/support/url_host.h"

namespace harbor::support {
namespace {

using namespace url_detail;

// --- Windows drive letters and dot segments -------------------------------------------

bool is_windows_drive_letter(std::string_view s) {
  // Accepts both spellings, "C:" and the older "C|". kPath rewrites the "|" to ":" before it
  // stores the segment, so stored paths can be tested with the stricter check below.
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// Looks at the byte after the two-byte prefix, so "C:" and "C:/x" match but "C:x" does not, being
// an ordinary segment name.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Compares the percent-encoded text. "%" is not in kPathSet, so an escape typed in the input
// reaches this test as it was written, in either letter case.
bool is_single_dot_segment(std::string_view s) { return s == "." || ascii_iequals(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") || ascii_iequals(s, "%2e%2e");
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  // Nothing comes back for a scheme that is not in the table, and also for a special scheme whose
  // entry holds no port.
  const SpecialScheme* special = find_special_scheme(scheme);
  return special ? special->default_port : std::nullopt;
}

// --- The basic URL parser ------------------------------------------------------------------

class UrlParser {
 public:
  // Besides steering the loop, a value can be passed as the entry point of a setter's run; kNone
  // then means a full parse. kHostname is not the target of any transition: set_hostname enters
  // with it, and it differs from kHost in refusing a port.
  enum class State {
    kNone,
    kSchemeStart,
    kScheme,
    kNoScheme,
    kSpecialRelativeOrAuthority,
    kPathOrAuthority,
    kRelative,
    kRelativeSlash,
    kSpecialAuthoritySlashes,
    kSpecialAuthorityIgnoreSlashes,
    kAuthority,
    kHost,
    kHostname,
    kPort,
    kFile,
    kFileSlash,
    kFileHost,
    kPathStart,
    kPath,
    kOpaquePath,
    kQuery,
    kFragment,
  };

  /// Runs the basic URL parser on `url`. Returns the failure's name, or nothing.
  static std::optional<std::string> run(std::string_view input, const Url* base, Url& url, State state_override);

  // The first segment of a non-opaque path, and whether it is the only one.
  static std::string_view first_segment(std::string_view path) {
    // For "/C:/a" the next slash is at 3, so this takes two bytes from 1, "C:". With a single
    // segment find gives npos, and substr cuts the huge count down to the end of the string.
    return path.empty() ? path : path.substr(1, path.find('/', 1) - 1);
  }
  static bool has_one_segment(std::string_view path) {
    return !path.empty() && path.find('/', 1) == std::string_view::npos;
  }

  // Drops the last segment together with its slash: "/a/b" becomes "/a", and "/a" becomes empty.
  // The path must not be opaque.
  static void shorten_path(Url& url) {
    // A file path that is just a drive, "/C:", stays as it is, so ".." cannot climb above the
    // drive.
    if (url.m_scheme == "file" && has_one_segment(url.m_path) &&
        is_normalized_windows_drive_letter(first_segment(url.m_path))) {
      return;
    }
    // A non-empty segment path starts with "/", so rfind finds one. On text without a slash it
    // would give npos and resize would throw.
    if (!url.m_path.empty()) url.m_path.resize(url.m_path.rfind('/'));
  }

  static bool includes_credentials(const Url& url) { return !url.m_username.empty() || !url.m_password.empty(); }
  // Shared by the username, password and port setters. A missing host and an empty one count alike
  // here, although serialize tells them apart.
  static bool cannot_have_credentials_or_port(const Url& url) {
    return !url.m_host || url.m_host->empty() || url.m_scheme == "file";
  }
  static void append_path(const Url& url, std::string& out) { out += url.m_path; }
  static void serialize(const Url& url, std::string& out, bool exclude_fragment);
};

using State = UrlParser::State;

// Writes into `url` as it goes. A full parse starts from an empty record, while a setter passes
// the live one and most override paths return as soon as their component is done. An empty result
// means success, which includes a change that was ignored.
std::optional<std::string> UrlParser::run(std::string_view raw, const Url* base, Url& url, State state_override) {
  // Surrounding spaces are trimmed in a full parse only. In a setter they are part of the value
  // and go through the encoding of that component.
  const bool has_override = state_override != State::kNone;
  if (!has_override) {
    // Leading and trailing C0 controls and spaces go.
    while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
    while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
  }
  // ASCII tabs and newlines go anywhere; copy only when there are some.
  std::string cleaned;
  // Views either the caller's text or `cleaned`, which is declared outside the block below so that
  // it lives as long as this view does.
  std::string_view input = raw;
  const bool has_tab_or_newline = raw.find('\t') != std::string_view::npos ||
                                  raw.find('\n') != std::string_view::npos || raw.find('\r') != std::string_view::npos;
  if (has_tab_or_newline) {
    cleaned.reserve(raw.size());
    for (const char c : raw) {
      if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
    }
    input = cleaned;
  }

  State state = has_override ? state_override : State::kSchemeStart;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  // Cached for the loop, so each place that assigns m_scheme during a full parse must refresh it.
  // It decides whether "\" counts as a slash and which query set applies.
  bool special = is_special_scheme(url.m_scheme);
  // Signed, because stepping back from the first byte puts the pointer at -1 until the loop's
  // increment brings it to 0 again.
  const auto size = static_cast<std::ptrdiff_t>(input.size());
  const auto remaining = [&](std::ptrdiff_t p) {
    return p + 1 < size ? input.substr(static_cast<std::size_t>(p + 1)) : std::string_view();
  };
  // The states that gather text take a run of ordinary bytes at once: `stop` says which
  // bytes the state must see one by one. Leaves `pointer` on the run's last byte.
  const auto take_run = [&](std::ptrdiff_t& p, auto stop) {
    // The byte at `p` is taken without asking `stop`; the calling state has already accepted it.
    // On "ab/c" from 0 this returns "ab" and leaves `p` at 1, so the loop's increment lands on the
    // slash.
    const std::ptrdiff_t begin = p;
    while (p + 1 < size && !stop(input[static_cast<std::size_t>(p + 1)])) ++p;
    return input.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(p - begin + 1));
  };
  // Start of the text being gathered by the authority and host states, or -1 when none has begun.
  // Each of them resets it when it hands over, so that the next one sets its own start.
  std::ptrdiff_t mark = -1;
  const auto marked = [&](std::ptrdiff_t end) {
    return input.substr(static_cast<std::size_t>(mark), static_cast<std::size_t>(end - mark));
  };

  // Runs one step past the last byte, so that each state can finish its work on the end of input.
  // A state that does --pointer leaves the same byte, or the end, to the state it has just chosen.
  for (std::ptrdiff_t pointer = 0;; ++pointer) {
    // The cast keeps bytes from 0x80 up positive, so that -1 can stand for the end of input and
    // nothing else.
    const int c = pointer < size ? static_cast<unsigned char>(input[static_cast<std::size_t>(pointer)]) : -1;
    switch (state) {
      case State::kNone:
      case State::kSchemeStart:
        if (is_ascii_alpha(c)) {
          buffer += to_lower(static_cast<char>(c));
          state = State::kScheme;
        } else if (!has_override) {
          state = State::kNoScheme;
          --pointer;
        } else {
          return "invalid-scheme";
        }
        break;

      case State::kScheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          const std::string_view run = take_run(pointer, [](char b) {
            return !(is_ascii_alpha(b) || is_ascii_digit(b) || b == '+' || b == '-' || b == '.');
          });
          // The earlier part of the buffer is already lowercase; only the run just added needs the
          // loop.
          const std::size_t from = buffer.size();
          buffer += run;
          for (std::size_t i = from; i < buffer.size(); ++i) buffer[i] = to_lower(buffer[i]);
        } else if (c == ':') {
          // Worked out before the buffer is moved into m_scheme, and needed both for the override
          // checks and for the new value of `special`.
          const bool buffer_special = is_special_scheme(buffer);
          if (has_override) {
            // A setter cannot cross between special and non-special schemes. The change is dropped
            // without an error, so set_protocol still returns true, as it does for the two checks
            // that follow.
            if (special != buffer_special) return std::nullopt;
            // A file URL has no credentials or port, so a URL that carries either cannot become
            // one.
            if ((includes_credentials(url) || url.m_port) && buffer == "file") return std::nullopt;
            // The reverse case: a file URL with an empty host cannot take a scheme that needs a
            // host.
            if (url.m_scheme == "file" && url.m_host && url.m_host->empty()) return std::nullopt;
          }
          url.m_scheme = std::move(buffer);
          // A moved-from string has no promised content, and later states append to this buffer.
          buffer.clear();
          special = buffer_special;
          if (has_override) {
            if (url.m_port && url.m_port == default_port(url.m_scheme)) url.m_port.reset();
            return std::nullopt;
          }
          // Tested ahead of the other special schemes because kFile does its own base handling and
          // drive letter checks.
          if (url.m_scheme == "file") {
            state = State::kFile;
          } else if (special && base && base->m_scheme == url.m_scheme) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (special) {
            state = State::kSpecialAuthoritySlashes;
          } else if (!remaining(pointer).empty() && remaining(pointer).front() == '/') {
            state = State::kPathOrAuthority;
            ++pointer;
          } else {
            url.m_opaque_path = true;
            url.m_path.clear();
            state = State::kOpaquePath;
          }
        } else if (!has_override) {
          // The text was no scheme after all, as in "foo/bar" or plain "foo". The pointer goes to
          // -1 so that the whole input is read again from its first byte as a relative reference.
          buffer.clear();
          state = State::kNoScheme;
          pointer = -1;
        } else {
          return "invalid-scheme";
        }
        break;

      case State::kNoScheme:
        // Stops a null base here, which the relative states rely on when they dereference it. A
        // base with an opaque path has no segments to resolve against, so it accepts nothing but a
        // fragment.
        if (!base || (base->m_opaque_path && c != '#')) return "missing-scheme-non-relative-URL";
        if (base->m_opaque_path && c == '#') {
          url.m_scheme = base->m_scheme;
          special = is_special_scheme(url.m_scheme);
          url.m_opaque_path = true;
          url.m_path = base->m_path;
          url.m_query = base->m_query;
          url.m_fragment = std::string();
          state = State::kFragment;
        } else if (base->m_scheme != "file") {
          // File bases take the other branch, as kFile must look for drive letters before it
          // shortens the base path.
          state = State::kRelative;
          --pointer;
        } else {
          state = State::kFile;
          --pointer;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining(pointer).starts_with('/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++pointer;
        } else {
          state = State::kRelative;
          --pointer;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --pointer;
        }
        break;

      case State::kRelative:
        // Needed when coming from kNoScheme, where the record has no scheme yet and `special` is
        // still that of the empty one.
        url.m_scheme = base->m_scheme;
        special = is_special_scheme(url.m_scheme);
        if (c == '/' || (special && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          url.m_username = base->m_username;
          url.m_password = base->m_password;
          url.m_host = base->m_host;
          url.m_port = base->m_port;
          url.m_path = base->m_path;
          url.m_query = base->m_query;
          if (c == '?') {
            url.m_query = std::string();
            state = State::kQuery;
          } else if (c == '#') {
            url.m_fragment = std::string();
            state = State::kFragment;
          } else if (c != -1) {
            url.m_query.reset();
            // Removes the base's last segment, "/a/b" to "/a", before kPath appends the input's
            // segments.
            shorten_path(url);
            state = State::kPath;
            --pointer;
          }
        }
        break;

      case State::kRelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          // One leading slash keeps the base's authority but not its path. m_path is still empty,
          // so kPath builds the new one from the root.
          url.m_username = base->m_username;
          url.m_password = base->m_password;
          url.m_host = base->m_host;
          url.m_port = base->m_port;
          state = State::kPath;
          --pointer;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        state = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining(pointer).starts_with('/')) {
          ++pointer;
        } else {
          --pointer;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        // The end of input passes through here too. It reaches kHost with an empty host, which
        // reports "host-missing".
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --pointer;
        }
        break;

      // The authority and host states gather their buffer unchanged from the input, so
      // they keep it as the view input[mark, pointer) instead of copying it.
      case State::kAuthority: {
        // Text up to the next delimiter may be credentials or a host, and only an "@" settles
        // which. Without one, the text is handed to kHost to be read again.
        if (mark < 0) mark = pointer;
        if (c == '@') {
          // An earlier "@" turned out to belong to the credentials, so it is put back encoded.
          // "user:pa@ss@h" gives username "user", password "pa%40ss" and host "h".
          if (at_sign_seen) (password_token_seen ? url.m_password : url.m_username) += "%40";
          at_sign_seen = true;
          for (const char b : marked(pointer)) {
            // The first colon splits the name from the password. Later ones are in kUserinfoSet,
            // so "a:b:c" gives the password "b%3Ac".
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            std::string& target = password_token_seen ? url.m_password : url.m_username;
            if (kUserinfoSet.contains(b)) {
              percent_encode_byte(target, b);
            } else {
              target += b;
            }
          }
          mark = pointer + 1;
        } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && mark == pointer) return "host-missing";
          pointer = mark - 1;  // back over the buffer and c
          mark = -1;
          state = State::kHost;
        } else {
          take_run(pointer,
                   [&](char b) { return b == '@' || b == '/' || b == '?' || b == '#' || (special && b == '\\'); });
        }
        break;
      }

      case State::kHost:
      case State::kHostname:
        // File hosts have their own rules, so the setters are sent to kFileHost with the first
        // byte still unread.
        if (has_override && url.m_scheme == "file") {
          --pointer;
          state = State::kFileHost;
          break;
        }
        if (mark < 0) mark = pointer;
        // Colons inside brackets belong to an IPv6 address: in "[::1]:80" only the last one starts
        // the port.
        if (c == ':' && !inside_brackets) {
          if (mark == pointer) return "host-missing";
          if (state_override == State::kHostname) return "host-invalid-code-point";
          auto host = parse_host(marked(pointer), !special);
          if (!host) return host.error().message;
          url.m_host = std::move(*host);
          mark = -1;
          state = State::kPort;
        } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          const bool empty = mark == pointer;
          if (special && empty) return "host-missing";
          if (has_override && empty && (includes_credentials(url) || url.m_port)) return "host-missing";
          auto host = parse_host(marked(pointer), !special);
          if (!host) return host.error().message;
          url.m_host = std::move(*host);
          mark = -1;
          --pointer;
          state = State::kPathStart;
          // set_host and set_hostname end here, so the rest of a value such as "h/p" is ignored.
          if (has_override) return std::nullopt;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          // Both brackets have to stop the run, or inside_brackets would miss them and a later
          // colon would be misread.
          take_run(pointer, [&](char b) {
            return b == ':' || b == '/' || b == '?' || b == '#' || b == '[' || b == ']' || (special && b == '\\');
          });
        }
        break;

      case State::kPort:
        if (is_ascii_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special && c == '\\') || has_override) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (const char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              // Checked after each digit, so the value is at most 65535 * 10 + 9 = 655359 before
              // it is rejected, and a long run of digits cannot overflow.
              if (port > 65535) return "port-out-of-range";
            }
            if (default_port(url.m_scheme) == port) {
              url.m_port.reset();
            } else {
              url.m_port = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
            if (has_override) return std::nullopt;
          }
          if (has_override) return "port-invalid";
          state = State::kPathStart;
          --pointer;
        } else {
          return "port-invalid";
        }
        break;

      case State::kFile:
        url.m_scheme = "file";
        special = true;
        url.m_host = std::string();
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base && base->m_scheme == "file") {
          url.m_host = base->m_host;
          url.m_path = base->m_path;
          url.m_query = base->m_query;
          if (c == '?') {
            url.m_query = std::string();
            state = State::kQuery;
          } else if (c == '#') {
            url.m_fragment = std::string();
            state = State::kFragment;
          } else if (c != -1) {
            url.m_query.reset();
            if (!starts_with_windows_drive_letter(input.substr(static_cast<std::size_t>(pointer)))) {
              shorten_path(url);
            } else {
              url.m_path.clear();
            }
            state = State::kPath;
            --pointer;
          }
        } else {
          state = State::kPath;
          --pointer;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base && base->m_scheme == "file") {
            url.m_host = base->m_host;
            const std::string_view rest =
                pointer < size ? input.substr(static_cast<std::size_t>(pointer)) : std::string_view();
            const std::string_view base_first = first_segment(base->m_path);
            if (!starts_with_windows_drive_letter(rest) && !base->m_path.empty() &&
                is_normalized_windows_drive_letter(base_first)) {
              url.m_path += '/';
              url.m_path += base_first;
            }
          }
          state = State::kPath;
          --pointer;
        }
        break;

      case State::kFileHost:
        if (c == -1 || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer;
          if (!has_override && is_windows_drive_letter(buffer)) {
            // The buffer is kept: it is the path's first segment.
            state = State::kPath;
          } else if (buffer.empty()) {
            url.m_host = std::string();
            if (has_override) return std::nullopt;
            state = State::kPathStart;
          } else {
            auto host = parse_host(buffer, false);
            if (!host) return host.error().message;
            if (*host == "localhost") host->clear();
            url.m_host = std::move(*host);
            if (has_override) return std::nullopt;
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer += take_run(pointer, [](char b) { return b == '/' || b == '\\' || b == '?' || b == '#'; });
        }
        break;

      case State::kPathStart:
        if (special) {
          state = State::kPath;
          if (c != '/' && c != '\\') --pointer;
        } else if (!has_override && c == '?') {
          url.m_query = std::string();
          state = State::kQuery;
        } else if (!has_override && c == '#') {
          url.m_fragment = std::string();
          state = State::kFragment;
        } else if (c != -1) {
          state = State::kPath;
          // kPath writes the slash ahead of each segment itself, so one in the input is consumed
          // here, and "p" from a setter also becomes "/p".
          if (c != '/') --pointer;
        } else if (has_override && !url.m_host) {
          url.m_path += '/';  // an empty segment
        }
        break;

      case State::kPath:
        // Under an override "?" and "#" are path text, and kPathSet turns them into "%3F" and
        // "%23".
        if (c == -1 || c == '/' || (special && c == '\\') || (!has_override && (c == '?' || c == '#'))) {
          const bool slash = c == '/' || (special && c == '\\');
          if (is_double_dot_segment(buffer)) {
            shorten_path(url);
            // A dot segment at the end leaves a trailing slash: "/a/b/.." is shortened to "/a" and
            // becomes "/a/". When a slash follows, the next segment brings its own.
            if (!slash) url.m_path += '/';
          } else if (is_single_dot_segment(buffer)) {
            if (!slash) url.m_path += '/';
          } else {
            // Only the first segment of a file path can be a drive, hence the test for an empty
            // path. "C|" is stored as "C:".
            if (url.m_scheme == "file" && url.m_path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            if (url.m_path.capacity() < buffer.size() + 1) url.m_path.reserve(input.size());
            url.m_path += '/';
            url.m_path += buffer;
          }
          buffer.clear();
          if (c == '?') {
            url.m_query = std::string();
            state = State::kQuery;
          } else if (c == '#') {
            url.m_fragment = std::string();
            state = State::kFragment;
          }
        } else {
          // Encoded before the segment is compared or stored. "%" passes unchanged, so existing
          // escapes are not encoded twice.
          percent_encode(buffer,
                         take_run(pointer,
                                  [&](char b) {
                                    return b == '/' || (special && b == '\\') ||
                                           (!has_override && (b == '?' || b == '#'));
                                  }),
                         kPathSet);
        }
        break;

      case State::kOpaquePath: {
        std::string& path = url.m_path;
        if (c == '?') {
          url.m_query = std::string();
          state = State::kQuery;
        } else if (c == '#') {
          url.m_fragment = std::string();
          state = State::kFragment;
        } else if (c == ' ') {
          // A space just before the query or fragment is encoded, so that it survives.
          const std::string_view rest = remaining(pointer);
          // In "a  ?q" the first space is followed by another and stays; the second meets the "?"
          // and becomes "%20". The run below stops at each space so that this test sees it.
          if (rest.starts_with('?') || rest.starts_with('#')) {
            path += "%20";
          } else {
            path += ' ';
          }
        } else if (c != -1) {
          percent_encode(path, take_run(pointer, [](char b) { return b == '?' || b == '#' || b == ' '; }),
                         kC0ControlSet);
        }
        break;
      }

      case State::kQuery:
        // Encoding goes byte by byte, so each run is encoded as it comes rather than the
        // whole buffer at the end.
        if ((!has_override && c == '#') || c == -1) {
          if (c == '#') {
            url.m_fragment = std::string();
            state = State::kFragment;
          }
        } else {
          // m_query must already hold a string: each transition to this state sets one, and so
          // does set_search. Special schemes also encode the apostrophe, as "%27".
          percent_encode(*url.m_query, take_run(pointer, [&](char b) { return !has_override && b == '#'; }),
                         special ? kSpecialQuerySet : kQuerySet);
        }
        break;

      case State::kFragment:
        // Nothing ends a fragment, so the rest of the input is taken in one run. m_fragment must
        // be set beforehand, like m_query.
        if (c != -1) percent_encode(*url.m_fragment, take_run(pointer, [](char) { return false; }), kFragmentSet);
        break;
    }
    // Stop once a state has handled the end of input without stepping back.
    if (pointer >= size) break;
  }
  return std::nullopt;
}

void UrlParser::serialize(const Url& url, std::string& out, bool exclude_fragment) {
  out += url.m_scheme;
  out += ':';
  // Tests for presence, not content: an empty host still writes "//", and an absent one writes
  // nothing.
  if (url.m_host) {
    out += "//";
    if (includes_credentials(url)) {
      out += url.m_username;
      // The colon appears only with a password, so "user:@h" comes out as "user@h".
      if (!url.m_password.empty()) {
        out += ':';
        out += url.m_password;
      }
      out += '@';
    }
    out += *url.m_host;
    if (url.m_port) {
      out += ':';
      out += std::to_string(*url.m_port);
    }
  } else if (!url.m_opaque_path && url.m_path.starts_with("//")) {
    // Keeps "web+demo:/.//not-a-host/" from reading back as a host.
    out += "/.";
  }
  append_path(url, out);
  if (url.m_query) {
    out += '?';
    out += *url.m_query;
  }
  if (!exclude_fragment && url.m_fragment) {
    out += '#';
    out += *url.m_fragment;
  }
}

// --- Url ------------------------------------------------------------------------------------

Result<Url> Url::parse(std::string_view input, const Url* base) {
  Url url;
  // A failed run may leave `url` half filled; it is dropped here and only the failure name goes
  // out.
  if (auto failure = UrlParser::run(input, base, url, State::kNone)) return make_error("Invalid URL: " + *failure);
  return url;
}

Result<Url> Url::parse(std::string_view input, std::string_view base) {
  auto base_url = parse(base);
  // The inner message already starts with "Invalid URL: ", which is 13 characters; they are cut so
  // that the new prefix replaces them.
  if (!base_url) return make_error("Invalid base URL: " + base_url.error().message.substr(13));
  // The base only has to live for this call, as the parser copies what it uses into the new
  // record.
  return parse(input, &*base_url);
}

bool Url::can_parse(std::string_view input, const Url* base) {
  Url url;
  return !UrlParser::run(input, base, url, State::kNone).has_value();
}

bool Url::is_special() const { return is_special_scheme(m_scheme); }

std::optional<std::uint16_t> Url::port_or_default() const { return m_port ? m_port : default_port(m_scheme); }

std::string Url::href() const {
  std::string out;
  out.reserve(64);
  UrlParser::serialize(*this, out, false);
  return out;
}

std::string Url::origin() const {
  if (m_scheme == "blob") {
    std::string path;
    UrlParser::append_path(*this, path);
    auto inner = parse(path);
    if (inner && (inner->m_scheme == "http" || inner->m_scheme == "https")) return inner->origin();
    return "null";
  }
  // Each special scheme but "file" has a tuple origin.
  if (is_special_scheme(m_scheme) && m_scheme != "file") {
    std::string out = m_scheme + "://" + m_host.value_or(std::string());
    if (m_port) out += ":" + std::to_string(*m_port);
    return out;
  }
  return "null";
}

std::string Url::protocol() const { return m_scheme + ":"; }
std::string Url::username() const { return m_username; }
std::string Url::password() const { return m_password; }

std::string Url::host() const {
  if (!m_host) return {};
  if (!m_port) return *m_host;
  return *m_host + ":" + std::to_string(*m_port);
}

std::string Url::hostname() const { return m_host.value_or(std::string()); }
std::string Url::port() const { return m_port ? std::to_string(*m_port) : std::string(); }

std::string Url::pathname() const {
  std::string out;
  UrlParser::append_path(*this, out);
  return out;
}

std::string Url::search() const { return m_query && !m_query->empty() ? "?" + *m_query : std::string(); }
std::string Url::hash() const { return m_fragment && !m_fragment->empty() ? "#" + *m_fragment : std::string(); }

bool Url::set_href(std::string_view value) {
  // Parses into a separate record, so a failure leaves this one untouched. No base is given, so a
  // relative value fails.
  auto url = parse(value);
  if (!url) return false;
  *this = std::move(*url);
  return true;
}

bool Url::set_protocol(std::string_view value) {
  std::string input(value);
  // The scheme state commits on a colon. The added one lets "https" work, and for "https:" the run
  // ends at the first colon and ignores the second.
  input += ':';
  return !UrlParser::run(input, nullptr, *this, State::kSchemeStart).has_value();
}

bool Url::set_username(std::string_view value) {
  if (UrlParser::cannot_have_credentials_or_port(*this)) return false;
  m_username.clear();
  // Encodes the delimiters "/", ":" and "@", so the value cannot spill into the host or the
  // password when href is parsed again.
  percent_encode(m_username, value, kUserinfoSet);
  return true;
}

bool Url::set_password(std::string_view value) {
  if (UrlParser::cannot_have_credentials_or_port(*this)) return false;
  m_password.clear();
  percent_encode(m_password, value, kUserinfoSet);
  return true;
}

bool Url::set_host(std::string_view value) {
  // A URL with an opaque path has no host, and serialize would put one in front of text that is
  // not a list of segments.
  if (m_opaque_path) return false;
  return !UrlParser::run(value, nullptr, *this, State::kHost).has_value();
}

bool Url::set_hostname(std::string_view value) {
  if (m_opaque_path) return false;
  return !UrlParser::run(value, nullptr, *this, State::kHostname).has_value();
}

bool Url::set_port(std::string_view value) {
  if (UrlParser::cannot_have_credentials_or_port(*this)) return false;
  // Empty text removes the port. It has to be handled here, since the port state reports
  // "port-invalid" when an override gives no digits.
  if (value.empty()) {
    m_port.reset();
    return true;
  }
  return !UrlParser::run(value, nullptr, *this, State::kPort).has_value();
}

bool Url::set_pathname(std::string_view value) {
  if (m_opaque_path) return false;
  // The path states append to m_path, so the old path has to go first.
  m_path.clear();
  return !UrlParser::run(value, nullptr, *this, State::kPathStart).has_value();
}

void Url::set_search(std::string_view value) {
  // Empty text removes the query, while "?" alone leaves an empty one that href still shows as
  // "?".
  if (value.empty()) {
    m_query.reset();
    return;
  }
  if (value.front() == '?') value.remove_prefix(1);
  // The query state writes through the optional, so it must hold a string before the run. A "#" in
  // the value is encoded as "%23" and does not start a fragment.
  m_query = std::string();
  (void)UrlParser::run(value, nullptr, *this, State::kQuery);
}

void Url::set_hash(std::string_view value) {
  if (value.empty()) {
    m_fragment.reset();
    return;
  }
  if (value.front() == '#') value.remove_prefix(1);
  // Starts from an empty string for the same reason as the query. One leading "#" has been
  // removed; a further one is kept as text, since kFragmentSet does not contain it.
  m_fragment = std::string();
  (void)UrlParser::run(value, nullptr, *this, State::kFragment);
}

}  // namespace harbor::support
