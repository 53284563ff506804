// URL scheme records as XDG files: a desktop entry in the user's applications folder that
// handles x-scheme-handler/<scheme>, and the default-handler line in the user's
// mimeapps.list. docs/deep-links.md gives the mapping from the registry values.
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "harbor/platform/url_scheme.h"
#include "harbor/support/utf.h"

namespace harbor::platform {

namespace {

namespace fs = std::filesystem;

// This group belongs to the scheme's own .desktop file; the other two are in mimeapps.list.
// Registering writes only the defaults group, while unregistering clears the id from both.
constexpr const char* kEntryGroup = "Desktop Entry";
constexpr const char* kDefaultsGroup = "Default Applications";
constexpr const char* kAddedGroup = "Added Associations";

// Read at every call (not GLib's cached copies), so a changed environment is honoured.
fs::path base_dir(const char* variable, const char* fallback_below_home) {
  // Only an absolute value counts. An unset, empty or relative one, such as XDG_DATA_HOME=data,
  // falls back to the folder below HOME.
  if (const char* value = std::getenv(variable); value && *value == '/') return value;
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "/") / fallback_below_home;
}
fs::path applications_dir() { return base_dir("XDG_DATA_HOME", ".local/share") / "applications"; }
fs::path mimeapps_path() { return base_dir("XDG_CONFIG_HOME", ".config") / "mimeapps.list"; }

// Scheme and identifier both go into the name, so one application can hold several schemes without
// overwriting its entries: "notes" and "com.example.app" give
// "com.example.app-handler-notes.desktop".
std::string desktop_id(const std::string& scheme, const std::string& identifier) {
  return identifier + "-handler-" + scheme + ".desktop";
}
std::string mime_type(const std::string& scheme) { return "x-scheme-handler/" + scheme; }

// Takes ownership of the GError: the message is copied before the error is freed, so callers must
// not touch it afterwards.
Error glib_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return make_error(text);
}

// The Exec value: the program quoted as the desktop-entry rules ask, then the URL field.
Result<std::string> exec_line() {
  auto exe = plain_executable_path();
  if (!exe) return exe.take_error();
  std::string quoted = "\"";
  for (char c : *exe) {
    // Inside the quotes these four characters need a backslash, and a percent sign is doubled
    // because a single one starts a field code. For example, /opt/50%/a$b becomes "/opt/50%%/a\$b"
    // %u.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\" %u";
}

// Owns one GKeyFile for its lifetime. Copying is deleted because two owners would free the same
// pointer.
struct KeyFile {
  GKeyFile* file = g_key_file_new();
  ~KeyFile() { g_key_file_free(file); }
  KeyFile() = default;
  KeyFile(const KeyFile&) = delete;
  KeyFile& operator=(const KeyFile&) = delete;

  /// A missing file reads as empty; any other failure is an error.
  Result<void> load(const fs::path& path) {
    GError* error = nullptr;
    // Without these flags GLib drops comments and the translations of other locales while loading,
    // and a later save would erase them from the user's file.
    if (g_key_file_load_from_file(file, path.c_str(), GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
                                  &error))
      return {};
    if (g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
      g_error_free(error);
      return {};
    }
    return glib_error(error);
  }
  Result<void> save(const fs::path& path) {
    std::error_code ec;
    // The folder may not exist yet in a new home directory; one that is already there is no error.
    fs::create_directories(path.parent_path(), ec);
    if (ec) return make_error(ec.message());
    GError* error = nullptr;
    if (!g_key_file_save_to_file(file, path.c_str(), &error)) return glib_error(error);
    return {};
  }
  // Gives nothing when the group or key is missing. GLib's string is copied and freed here, so the
  // caller owns the result.
  std::optional<std::string> get(const char* group, const std::string& key) const {
    gchar* value = g_key_file_get_string(file, group, key.c_str(), nullptr);
    if (!value) return std::nullopt;
    std::string out = value;
    g_free(value);
    return out;
  }
};

// The first desktop id of a ";"-separated list.
std::string first_of_list(const std::string& list) { return list.substr(0, list.find(';')); }

// Removes `id` from the list under `key`, and the key when nothing is left.
void remove_from_list(GKeyFile* file, const char* group, const std::string& key, const std::string& id) {
  gsize count = 0;
  gchar** items = g_key_file_get_string_list(file, group, key.c_str(), &count, nullptr);
  if (!items) return;
  // Holds pointers borrowed from items, so items may be freed only after the list has been written
  // back.
  std::vector<const gchar*> kept;
  for (gsize i = 0; i < count; ++i)
    if (id != items[i]) kept.push_back(items[i]);
  // Removing b from "b;" drops the key, removing it from "a;b;" writes "a;", and a list without b
  // is left untouched.
  if (kept.empty()) g_key_file_remove_key(file, group, key.c_str(), nullptr);
  else if (kept.size() != count) g_key_file_set_string_list(file, group, key.c_str(), kept.data(), kept.size());
  g_strfreev(items);
}

}  // namespace

Result<std::string> plain_executable_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return make_error(ec.message());
  return support::utf8_scrub(exe.string());
}

// The desktop entry is saved before the default that refers to it, so a failed first save never
// leaves a new default pointing at a missing file.
Result<void> register_url_scheme(const std::string& scheme, const std::string& identifier) {
  auto exec = exec_line();
  if (!exec) return exec.take_error();
  const std::string id = desktop_id(scheme, identifier);

  // Starts empty and is never loaded, so saving replaces an earlier entry of the same name instead
  // of merging with it.
  KeyFile entry;
  g_key_file_set_string(entry.file, kEntryGroup, "Type", "Application");
  g_key_file_set_string(entry.file, kEntryGroup, "Name", ("URL:" + identifier + " protocol").c_str());
  g_key_file_set_string(entry.file, kEntryGroup, "Exec", exec->c_str());
  g_key_file_set_string(entry.file, kEntryGroup, "MimeType", (mime_type(scheme) + ";").c_str());
  g_key_file_set_boolean(entry.file, kEntryGroup, "NoDisplay", TRUE);
  g_key_file_set_boolean(entry.file, kEntryGroup, "Terminal", FALSE);
  if (auto r = entry.save(applications_dir() / id); !r) return r;

  // The default record goes into the user's mimeapps.list, keeping what else it holds.
  KeyFile defaults;
  if (auto r = defaults.load(mimeapps_path()); !r) return r;
  // Replaces the whole default list of this scheme with the one id; the keys of other schemes
  // stay.
  g_key_file_set_string(defaults.file, kDefaultsGroup, mime_type(scheme).c_str(), (id + ";").c_str());
  return defaults.save(mimeapps_path());
}

Result<void> unregister_url_scheme(const std::string& scheme, const std::string& identifier) {
  const std::string id = desktop_id(scheme, identifier);
  const fs::path mimeapps = mimeapps_path();
  std::error_code ec;
  // Without this check, load would treat a missing file as empty and save would then create one
  // for nothing.
  if (fs::exists(mimeapps, ec)) {
    KeyFile defaults;
    if (auto r = defaults.load(mimeapps); !r) return r;
    remove_from_list(defaults.file, kDefaultsGroup, mime_type(scheme), id);
    remove_from_list(defaults.file, kAddedGroup, mime_type(scheme), id);
    if (auto r = defaults.save(mimeapps); !r) return r;
  }
  // Runs after the references are gone. Removing a file that does not exist sets no error, so
  // unregistering twice succeeds.
  fs::remove(applications_dir() / id, ec);
  if (ec) return make_error(ec.message());
  return {};
}

Result<bool> is_url_scheme_registered(const std::string& scheme, const std::string& identifier) {
  const std::string id = desktop_id(scheme, identifier);
  KeyFile defaults;
  if (auto r = defaults.load(mimeapps_path()); !r) return r.take_error();
  auto current = defaults.get(kDefaultsGroup, mime_type(scheme));
  // Only the first id is taken as the current handler: with "a.desktop;b.desktop;" the answer for
  // b.desktop is false.
  if (!current || first_of_list(*current) != id) return false;

  const fs::path path = applications_dir() / id;
  std::error_code ec;
  // A default line can outlive its desktop entry; that counts as not registered.
  if (!fs::exists(path, ec)) return false;
  KeyFile entry;
  if (auto r = entry.load(path); !r) return r.take_error();
  auto exec = exec_line();
  if (!exec) return exec.take_error();
  // Compares with the line that registering would write now, so an entry made from another
  // executable path gives false, as does a missing Exec key. GLib undoes its own escaping on
  // reading, so both sides are in the same form.
  return entry.get(kEntryGroup, "Exec") == *exec;
}

}  // namespace harbor::platform
