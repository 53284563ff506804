// Preparing the installer: its kind, the temporary folder and file, its command line.
#include <fstream>

#include "harbor/platform/os.h"
#include "harbor/plugins/updater/updater.h"
#include "harbor/support/windows_command_line.h"
#include "harbor/support/zip.h"

namespace harbor::plugins::updater {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
  // The size test must come first, since std::equal would otherwise read past the end of a short
  // package.
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Creates a new folder under the system's temporary directory, named by the stem plus six random
// characters, and tries up to 16 names.
Result<std::filesystem::path> make_temp_folder(const std::string& stem) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::error_code ec;
  const auto base = std::filesystem::temp_directory_path(ec);
  if (ec) return make_error(ec.message());
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::array<std::uint8_t, 6> random{};
    if (auto r = platform::fill_random(random); !r) return r.take_error();
    std::string name = stem;
    // The array's size includes the closing NUL, hence the - 1, which leaves 62 characters. A
    // random byte of 200 gives 200 % 62 = 14, the letter "o".
    for (auto b : random) name += kChars[b % (sizeof kChars - 1)];
    const auto folder = base / std::filesystem::u8path(name);
    // True only when this call made the folder. A directory that already exists gives false with
    // no error, and the loop then tries another name; a real error ends it at once.
    if (std::filesystem::create_directory(folder, ec)) return folder;
    if (ec) return make_error(ec.message());
  }
  return make_error("failed to create temporary directory");
}

Result<void> write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // One test covers opening, writing and closing, because a stream's failure state persists. It
  // has to follow close(), which flushes the last buffered bytes and may be the step that fails.
  if (!out) return make_error("failed to write " + path.string());
  return {};
}

}  // namespace

// Judges by the leading bytes alone and has three outcomes: an empty optional for an archive that
// still needs unpacking, a kind for a bare installer, and an error for the rest, empty input
// included.
Result<std::optional<InstallerKind>> detect_package_kind(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, {'P', 'K', 3, 4}) || starts_with(bytes, {'P', 'K', 5, 6}) || starts_with(bytes, {'P', 'K', 7, 8}) ||
      starts_with(bytes, {'P', 'K', '0', '0', 'P', 'K', 3, 4}))
    return std::optional<InstallerKind>();
  if (starts_with(bytes, {'M', 'Z'})) return std::optional(InstallerKind::Nsis);
  if (starts_with(bytes, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return std::optional(InstallerKind::Msi);
  return make_error("invalid updater binary format");
}

// Builds one command-line string. NSIS in Quiet mode with restart and no further arguments gives
// "/S /UPDATE /R /ARGS"; BasicUi without restart gives just "/UPDATE". The entries of
// installer_args go in as given, so one that holds a blank must already be quoted.
std::string installer_parameters(InstallerKind kind, const std::filesystem::path& installer, WindowsUpdateInstallMode mode,
                                 bool restart, const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& installer_args) {
  std::vector<std::string> parts;
  if (kind == InstallerKind::Nsis) {
    // BasicUi adds neither switch here, and no /R below.
    if (mode == WindowsUpdateInstallMode::Quiet) parts.emplace_back("/S");
    if (mode == WindowsUpdateInstallMode::Passive) parts.emplace_back("/P");
    parts.emplace_back("/UPDATE");
    if (restart) {
      if (mode != WindowsUpdateInstallMode::BasicUi) parts.emplace_back("/R");
      parts.emplace_back("/ARGS");
      for (const auto& a : arguments) parts.push_back(support::quote_windows_argument(a));
    }
    parts.insert(parts.end(), installer_args.begin(), installer_args.end());
  } else {
    parts.emplace_back("/i");
    // Quoted, so that a path with blanks reaches msiexec as one argument.
    parts.push_back(support::quote_windows_argument(installer.string()));
    parts.emplace_back(mode == WindowsUpdateInstallMode::BasicUi ? "/qb+"
                       : mode == WindowsUpdateInstallMode::Quiet ? "/quiet"
                                                                 : "/passive");
    parts.emplace_back("/promptrestart");
    parts.insert(parts.end(), installer_args.begin(), installer_args.end());
    if (restart) {
      parts.emplace_back("AUTOLAUNCHAPP=True");
      // All arguments share one property value inside a single pair of quotes, so they are escaped
      // for that place instead of being quoted one by one. With no arguments the result is
      // LAUNCHAPPARGS="".
      std::string value;
      for (std::size_t i = 0; i < arguments.size(); ++i)
        value += (i ? " " : "") + support::escape_msi_property_argument(arguments[i]);
      parts.push_back("LAUNCHAPPARGS=\"" + value + "\"");
    }
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? " " : "") + parts[i];
  return out;
}

// Turns package bytes into a program and parameters ready to launch. With `verify` false the
// signature is not looked at, so the caller must have checked these bytes before, as
// download_release does.
Result<InstallerLaunch> prepare_install(const KeptRelease& release, std::span<const std::uint8_t> bytes, bool verify) {
  if (verify)
    if (auto r = verify_release(release, bytes); !r) return r.take_error();
  // Runs before the folder is made, so an unknown format leaves nothing on disk.
  auto kind = detect_package_kind(bytes);
  if (!kind) return kind.take_error();

  const std::string stem = release.product_name + "-" + release.version.to_string();
  auto folder = make_temp_folder(stem + "-updater-");
  if (!folder) return folder.take_error();
  InstallerLaunch launch;
  launch.folder = *folder;
  // The Result was checked above; this tests the optional inside it. Set means the bytes are the
  // installer itself, empty means an archive to extract.
  if (*kind) {
    launch.kind = **kind;
    // Product "App" at version 1.2.0 becomes "App-1.2.0-installer.exe" or ".msi".
    launch.installer = *folder / std::filesystem::u8path(stem + "-installer" + (**kind == InstallerKind::Nsis ? ".exe" : ".msi"));
    if (auto r = write_file(launch.installer, bytes); !r) return r.take_error();
  } else {
    if (auto r = support::extract_zip(bytes, *folder); !r) return r.take_error();
    std::error_code ec;
    bool found = false;
    // Looks only at the top level of the extracted folder and takes the first match. Iteration
    // order is unspecified, so an archive is expected to carry a single installer there.
    for (const auto& entry : std::filesystem::directory_iterator(*folder, ec)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".exe" || ext == ".msi") {
        launch.kind = ext == ".exe" ? InstallerKind::Nsis : InstallerKind::Msi;
        launch.installer = entry.path();
        found = true;
        break;
      }
    }
    // Tested before `found`: when the folder can't be opened the loop body never runs, and the
    // real cause would be hidden behind the "not found" text.
    if (ec) return make_error(ec.message());
    if (!found) return make_error("binary for the current target not found in the archive");
  }
  // An NSIS installer is run directly, whereas an MSI is opened by msiexec and its path travels in
  // the parameters.
  if (launch.kind == InstallerKind::Nsis) {
    launch.program = launch.installer.string();
  } else {
    const char* root = std::getenv("SYSTEMROOT");
    launch.program = root ? std::string(root) + "\\System32\\msiexec.exe" : "msiexec.exe";
  }
  // Needs the kind and path settled above, whichever branch set them.
  launch.parameters = installer_parameters(launch.kind, launch.installer, release.install_mode,
                                           release.restart_after_install, release.arguments, release.installer_args);
  return launch;
}

}  // namespace harbor::plugins::updater
