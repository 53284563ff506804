// Zip reading and extraction against archives written by Python's zipfile module.
// The peers are Linux programs; the Windows build checks this code through its install tests.
#ifndef _WIN32
#include <gtest/gtest.h>

#include "harbor/support/zip.h"
#include "peers/update_peers.h"

namespace {

using namespace harbor::support;
namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Writes an archive of (name, contents) entries; `deflate` picks the method.
using Entries = std::vector<std::pair<std::string, std::string>>;
// The file names inside `dir` are fixed, so a second call with the same folder overwrites the
// first archive. Entries travel through a JSON file, which keeps odd names away from the shell.
std::vector<std::uint8_t> make_zip(const peers::TempDir& dir, const Entries& entries, bool deflate = true) {
  const auto script = dir / "make_zip.py";
  const auto out = dir / "out.zip";
  peers::write_text(dir / "entries.json", peers::Json(entries).dump());
  // The compression is passed to writestr explicitly because a ZipInfo defaults to stored,
  // whatever the archive was opened with.
  peers::write_text(script, "import json, sys, zipfile\n"
                            "entries = json.load(open(sys.argv[1]))\n"
                            "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED if sys.argv[3] == '1' else zipfile.ZIP_STORED) as z:\n"
                            "    for name, text in entries:\n"
                            "        z.writestr(zipfile.ZipInfo(name), text, z.compression)\n");
  peers::run("python3 " + peers::quoted(script) + " " + peers::quoted(dir / "entries.json") + " " + peers::quoted(out) +
             (deflate ? " 1" : " 0"));
  return bytes_of(peers::read_text(out));
}

TEST(Zip, ExtractsDeflatedAndStoredEntries) {
  for (bool deflate : {true, false}) {
    peers::TempDir dir;
    const std::string big(300000, 'z');
    auto archive = make_zip(dir, {{"readme.txt", "hello"}, {"sub/", ""}, {"sub/setup.exe", big}}, deflate);
    auto entries = read_zip_directory(archive);
    ASSERT_TRUE(entries) << entries.error().message;
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[2].name, "sub/setup.exe");
    // In the Zip format method 8 is deflate and 0 is stored; this proves that each pass really
    // exercises the method it asked for.
    EXPECT_EQ((*entries)[2].method, deflate ? 8 : 0);
    const fs::path target = dir / "x";
    fs::create_directory(target);
    ASSERT_TRUE(extract_zip(archive, target));
    EXPECT_EQ(peers::read_text(target / "readme.txt"), "hello");
    EXPECT_EQ(peers::read_text(target / "sub" / "setup.exe"), big);
  }
}

TEST(Zip, EntryNamesLeavingTheFolderAreRefusedBeforeAnythingIsWritten) {
  // Besides parent and absolute paths, the list holds drive prefixes, a backslash, a "." part and
  // an empty part, which are refused as well.
  const char* names[] = {"../evil.exe", "/abs.exe", "C:/win.exe", "c:evil.exe", "dir\\evil.exe", "a/../../b.exe",
                         "./x.exe", "a//b.exe"};
  for (const char* name : names) {
    peers::TempDir dir;
    // The harmless entry comes first on purpose: if names were checked one by one during
    // extraction, first.txt would already be in the folder when the bad name is met.
    auto archive = make_zip(dir, {{"first.txt", "1"}, {name, "bad"}});
    const fs::path target = dir / "x";
    fs::create_directory(target);
    auto r = extract_zip(archive, target);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().message, "the archive entry `" + std::string(name) + "` would be extracted outside the target folder");
    EXPECT_TRUE(fs::is_empty(target)) << name;
  }
  // Plain nested names and a trailing slash must still pass, or ordinary archives with folders
  // would be refused.
  EXPECT_TRUE(is_safe_zip_entry_name("a/b/c.exe"));
  EXPECT_TRUE(is_safe_zip_entry_name("dir/"));
}

TEST(Zip, DamagedArchivesFailWithTheReadersText) {
  peers::TempDir dir;
  auto archive = make_zip(dir, {{"setup.exe", std::string(5000, 'a')}});
  EXPECT_EQ(read_zip_directory(bytes_of("PK\3\4 not really")).error().message, "invalid Zip archive: could not find central directory end");
  auto truncated = archive;
  // Cutting out 20 bytes moves the central directory, so it no longer lies at the offset the end
  // record gives.
  truncated.erase(truncated.begin() + 40, truncated.begin() + 60);
  EXPECT_FALSE(extract_zip(truncated, dir.path));
  // A changed byte in the compressed data: the stream or its CRC no longer matches.
  auto flipped = archive;
  // The local header takes 30 bytes and the name setup.exe 9, so the data starts at offset 39 and
  // byte 40 lies inside it. An xor with a nonzero value is certain to change the byte.
  flipped[40] ^= 0x55;
  auto r = extract_zip(flipped, dir / "y");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("invalid Zip archive:")) << r.error().message;
}

}  // namespace

#endif
