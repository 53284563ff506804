// The installer's kind, its command lines, and the written or extracted installer.
#include <gtest/gtest.h>

#include "harbor/plugins/updater/updater.h"

namespace {

using namespace harbor::plugins::updater;
using Mode = WindowsUpdateInstallMode;

// Takes plain ints so that character literals and hex values can share one list; the cast narrows
// each value to one byte.
std::vector<std::uint8_t> bytes_of(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

TEST(UpdateInstall, KindByTheFirstBytes) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* kind;  // "zip", "nsis", "msi" or the error
  };
  // A leading PK is not enough for a zip: PK 1 2 is refused, while PK 3 4, PK 5 6, PK 7 8 and the
  // PK00 prefix followed by PK 3 4 pass. Two bytes settle nsis, but the msi mark must be there in
  // full, so its first four bytes alone give the error, as empty input does.
  const Case cases[] = {
      {bytes_of({'P', 'K', 3, 4, 0}), "zip"},
      {bytes_of({'P', 'K', 5, 6}), "zip"},
      {bytes_of({'P', 'K', 7, 8}), "zip"},
      {bytes_of({'P', 'K', '0', '0', 'P', 'K', 3, 4}), "zip"},
      {bytes_of({'P', 'K', 1, 2}), "invalid updater binary format"},
      {bytes_of({'M', 'Z'}), "nsis"},
      {bytes_of({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0}), "msi"},
      {bytes_of({0xD0, 0xCF, 0x11, 0xE0}), "invalid updater binary format"},
      {bytes_of({'M'}), "invalid updater binary format"},
      {{}, "invalid updater binary format"},
  };
  for (const auto& c : cases) {
    auto kind = detect_package_kind(c.bytes);
    // The result has three layers: an error, an empty optional that stands for a zip, and a
    // concrete installer kind. They are tested in this order because the inner value may be read
    // only once the outer one is known to hold something.
    const std::string got = !kind ? kind.error().message
                            : !*kind ? "zip"
                            : **kind == InstallerKind::Nsis ? "nsis"
                                                            : "msi";
    EXPECT_EQ(got, c.kind);
  }
}

TEST(UpdateInstall, CommandLines) {
  struct Case {
    InstallerKind kind;
    Mode mode;
    bool restart;
    std::vector<std::string> args;
    std::vector<std::string> installer_args;
    const char* expected;
  };
  const std::string msi = R"(C:\Temp\Quorvane-0.2.0-installer.msi)";
  // For nsis, /R appears only for a restart in passive mode, and without a restart the argument
  // "x" is dropped. Program arguments are quoted when blank, empty or starting with a slash,
  // whereas installer arguments go in verbatim, so /D=C:\x y stays bare. For msi the quoted
  // arguments sit inside another quoted value, so their quotes double: an empty argument becomes
  // "" and then """", and the closing quote makes five.
  const Case cases[] = {
      {InstallerKind::Nsis, Mode::Passive, true, {}, {}, "/P /UPDATE /R /ARGS"},
      {InstallerKind::Nsis, Mode::Quiet, false, {"x"}, {}, "/S /UPDATE"},
      {InstallerKind::Nsis, Mode::BasicUi, true, {}, {}, "/UPDATE /ARGS"},
      {InstallerKind::Nsis, Mode::Passive, true, {"--flag", "two words", "/x", ""}, {"/D=C:\\x y"},
       R"(/P /UPDATE /R /ARGS --flag "two words" "/x" "" /D=C:\x y)"},
      {InstallerKind::Msi, Mode::Passive, true, {}, {},
       R"(/i C:\Temp\Quorvane-0.2.0-installer.msi /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
      {InstallerKind::Msi, Mode::BasicUi, false, {}, {"ALLUSERS=1"},
       R"(/i C:\Temp\Quorvane-0.2.0-installer.msi /qb+ /promptrestart ALLUSERS=1)"},
      {InstallerKind::Msi, Mode::Quiet, true, {"--flag", "two words", ""}, {},
       R"(/i C:\Temp\Quorvane-0.2.0-installer.msi /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--flag ""two words"" """"")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(installer_parameters(c.kind, msi, c.mode, c.restart, c.args, c.installer_args), c.expected);
  // A package path with blanks reaches msiexec as one argument.
  EXPECT_EQ(installer_parameters(InstallerKind::Msi, R"(C:\Users\A B\Temp\q.msi)", Mode::Quiet, false, {}, {}),
            R"(/i "C:\Users\A B\Temp\q.msi" /quiet /promptrestart)");
}

}  // namespace
