// Writing or extracting the installer into its temporary folder, with minisign-signed
// packages; nothing may be written before the signature holds.
#include <gtest/gtest.h>
#ifndef _WIN32

#include "harbor/plugins/updater/updater.h"
#include "harbor/support/windows_command_line.h"
#include "peers/update_peers.h"

namespace {

using namespace harbor::plugins::updater;
namespace fs = std::filesystem;

// Packages and keys live in one directory and the code under test writes to another, so whatever
// turns up in the second was put there by prepare_install. Tests change the release freely because
// gtest builds a new fixture for each test.
struct Prepare : ::testing::Test {
  peers::TempDir dir;
  peers::TempDir temp;  // the system's temporary directory for the code under test
  // Must stay below dir: members are initialised in declaration order, and the key pair is created
  // from that directory.
  peers::KeyPair key{dir, "release"};
  KeptRelease release;

  void SetUp() override {
    // Has to run before prepare_install, which puts its folder under the directory named here; the
    // tests compare that folder's parent with temp.path.
    setenv("TMPDIR", temp.path.c_str(), 1);
    release.pubkey = key.pubkey();
    release.version = harbor::support::parse_version("0.2.0").value();
    release.product_name = "Quorvane";
    release.install_mode = WindowsUpdateInstallMode::Passive;
    release.arguments = {"--flag"};
  }
  void TearDown() override { unsetenv("TMPDIR"); }

  // Writes the contents to a file because the key signs a file, then returns the same bytes for
  // the call under test. The signature is stored in the shared release and replaces the previous
  // one, so a package from an earlier call no longer matches the release.
  std::vector<std::uint8_t> signed_package(const std::string& name, const std::string& contents) {
    const fs::path file = dir / name;
    peers::write_text(file, contents);
    release.signature = key.sign(file);
    return {contents.begin(), contents.end()};
  }
  std::vector<std::uint8_t> signed_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    const fs::path out = dir / "package.zip";
    // Names and contents travel in a JSON file rather than on the command line, so they need no
    // shell or Python quoting.
    peers::write_text(dir / "entries.json", peers::Json(entries).dump());
    // Entry names are written as given, which lets a test store `../outside.exe`. The compression
    // is passed explicitly because a ZipInfo otherwise brings its own default, which is to store
    // the data uncompressed.
    peers::run("python3 -c \"import json, sys, zipfile\nwith zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
               "    [z.writestr(zipfile.ZipInfo(n), t, z.compression) for n, t in json.load(open(sys.argv[1]))]\" " +
               peers::quoted(dir / "entries.json") + " " + peers::quoted(out));
    return signed_package("package.zip", peers::read_text(out));
  }
  // Lists the top level only, in no particular order, so callers should test for emptiness or look
  // at entries one by one.
  std::vector<fs::path> temp_entries() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(temp.path)) out.push_back(e.path());
    return out;
  }
};

TEST_F(Prepare, BareInstallersGetTheirNamesAndCommandLines) {
  auto nsis = prepare_install(release, signed_package("setup.exe", "MZ nsis installer"));
  ASSERT_TRUE(nsis) << nsis.error().message;
  const std::string folder = nsis->folder.filename().string();
  EXPECT_TRUE(folder.starts_with("Quorvane-0.2.0-updater-")) << folder;
  // The folder name ends in six further characters after the product, version and "-updater-"
  // prefix; their values vary, so only the length is checked.
  EXPECT_EQ(folder.size(), std::string("Quorvane-0.2.0-updater-").size() + 6);
  EXPECT_EQ(nsis->folder.parent_path(), temp.path);
  EXPECT_EQ(nsis->installer, nsis->folder / "Quorvane-0.2.0-installer.exe");
  EXPECT_EQ(peers::read_text(nsis->installer), "MZ nsis installer");
  EXPECT_EQ(nsis->program, nsis->installer.string());
  EXPECT_EQ(nsis->parameters, "/P /UPDATE /R /ARGS --flag");

  // The length covers the eight marker bytes plus the four characters of " msi" and must be
  // changed along with the text. The blank also ends the last hex escape.
  const std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi", 12);
  // The path of msiexec is built from this variable, which a system other than Windows does not
  // normally set. It is removed again before the assertions, so a failing one cannot leave it
  // behind for later tests.
  setenv("SYSTEMROOT", "C:\\Windows", 1);
  // Without a restart the msi line ends at /promptrestart: neither the launch properties nor the
  // release's own "--flag" is passed on.
  release.restart_after_install = false;
  auto msi = prepare_install(release, signed_package("setup.msi", compound));
  unsetenv("SYSTEMROOT");
  ASSERT_TRUE(msi) << msi.error().message;
  EXPECT_EQ(msi->installer.filename(), "Quorvane-0.2.0-installer.msi");
  EXPECT_EQ(msi->program, "C:\\Windows\\System32\\msiexec.exe");
  EXPECT_EQ(msi->parameters, "/i " + harbor::support::quote_windows_argument(msi->installer.string()) + " /passive /promptrestart");
  // Two calls for the same product and version must not share a folder.
  EXPECT_NE(msi->folder, nsis->folder);
}

TEST_F(Prepare, ZipArchivesAreExtractedAndSearched) {
  auto zipped = prepare_install(release, signed_zip({{"readme.txt", "read me"}, {"setup.exe", "MZ inside"}}));
  ASSERT_TRUE(zipped) << zipped.error().message;
  EXPECT_EQ(zipped->installer, zipped->folder / "setup.exe");
  EXPECT_EQ(zipped->kind, InstallerKind::Nsis);
  EXPECT_EQ(peers::read_text(zipped->folder / "readme.txt"), "read me");

  // The archive is signed and unpacks well, so the failure comes from the search for an installer
  // after extraction.
  auto none = prepare_install(release, signed_zip({{"readme.txt", "read me"}}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "binary for the current target not found in the archive");

  // The harmless setup.exe comes first, so a usable installer in the archive must not hide the
  // entry that climbs out of the folder. The whole call fails and the file does not appear beside
  // the folder.
  auto escaping = prepare_install(release, signed_zip({{"setup.exe", "MZ"}, {"../outside.exe", "MZ"}}));
  ASSERT_FALSE(escaping);
  EXPECT_EQ(escaping.error().message, "the archive entry `../outside.exe` would be extracted outside the target folder");
  EXPECT_FALSE(fs::exists(temp.path / "outside.exe"));
  // Looks at the folders left by the three calls: one that holds neither readme.txt nor setup.exe
  // must be empty, so no stray file from the refused archive goes unnoticed.
  for (const auto& folder : temp_entries())
    if (fs::is_directory(folder) && !fs::exists(folder / "readme.txt") && !fs::exists(folder / "setup.exe"))
      EXPECT_TRUE(fs::is_empty(folder)) << folder;
}

TEST_F(Prepare, NothingIsWrittenBeforeTheSignatureHolds) {
  auto bytes = signed_package("setup.exe", "MZ genuine");
  // Flips the lowest bit of the last byte, turning the final "e" into "d". Length and leading MZ
  // stay the same, so the package still looks like an nsis installer and the signature is what
  // refuses it.
  bytes.back() ^= 1;
  auto r = prepare_install(release, bytes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "The signature verification failed");
  EXPECT_TRUE(temp_entries().empty());

  // Here the signature is valid and the kind is what fails. The temporary directory must still be
  // empty, so the kind has to be settled before the folder is created.
  auto unknown = prepare_install(release, signed_package("x.bin", "ELF?"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "invalid updater binary format");
  EXPECT_TRUE(temp_entries().empty());
}

}  // namespace
#endif
