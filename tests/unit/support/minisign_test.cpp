// Minisign verification against signatures made by the minisign tool.
// The peers are Linux programs; the Windows build checks this code through its install tests.
#ifndef _WIN32
#include <gtest/gtest.h>

#include "harbor/support/minisign.h"
#include "peers/update_peers.h"

namespace {

using namespace harbor::support;

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Decoded signature file of Base64 text, for tampering.
std::string sig_file(const std::string& b64) { return text_of(base64_decode(b64).value()); }

// Replaces the Base64 payload line `line` of a minisign file with `edit` applied to its bytes.
std::string edit_line(const std::string& file, std::size_t line, void (*edit)(std::vector<std::uint8_t>&)) {
  // Splits at each newline and leaves it out. Line numbers count from 0, so 1 is the payload below
  // the untrusted comment.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = file.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(file.substr(start, end - start));
  // Keeps a last line that has no newline at its end.
  if (start < file.size()) lines.push_back(file.substr(start));
  // The caller must name an existing line that holds valid Base64.
  auto bytes = base64_decode(lines[line]).value();
  edit(bytes);
  lines[line] = base64_encode(bytes);
  std::string out;
  // Every line gets a newline back, so the result ends in one even if the input did not.
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Members are initialised in the order declared: `dir` must come first, since both key pairs and
// the package path are made from it. gtest builds a new fixture for each test, so no test sees
// keys from another.
struct Minisign : ::testing::Test {
  peers::TempDir dir;
  peers::KeyPair key{dir, "release"};
  peers::KeyPair other{dir, "other"};
  std::filesystem::path package = dir / "package.bin";
  std::string contents = std::string(100000, 'x') + "end";
  // The signer reads the package from disk while `verify` takes the data from memory, so the file
  // must hold exactly `contents`.
  void SetUp() override { peers::write_text(package, contents); }

  MinisignPublicKey public_key() const { return parse_minisign_public_key(peers::read_text(key.public_key)).value(); }
  // Checks against the key of `key`, whoever signed. A signature file that does not parse comes
  // back as an error of the same kind as a failed check, so tests can compare the message in
  // either case.
  harbor::Result<void> verify(const std::string& signature_file, const std::string& data) const {
    auto sig = parse_minisign_signature(signature_file);
    if (!sig) return sig.take_error();
    return verify_minisign(public_key(), *sig, bytes_of(data));
  }
};

TEST_F(Minisign, PreHashedAndLegacySignaturesVerify) {
  for (bool legacy : {false, true}) {
    const std::string file = sig_file(key.sign(package, "timestamp:1\tversion:0.2.0", legacy));
    auto sig = parse_minisign_signature(file);
    ASSERT_TRUE(sig) << sig.error().message;
    // The second algorithm byte tells the two forms apart: `D` for pre-hashed data, `d` for
    // legacy.
    EXPECT_EQ(sig->algorithm[1], legacy ? 'd' : 'D');
    EXPECT_EQ(sig->trusted_comment, "timestamp:1\tversion:0.2.0");
    EXPECT_TRUE(verify(file, contents)) << "legacy " << legacy;
    // One byte more than was signed must fail in both forms.
    EXPECT_EQ(verify(file, contents + "!").error().message, "The signature verification failed");
  }
}

TEST_F(Minisign, FaultsAndTheirTexts) {
  const std::string good = sig_file(key.sign(package, "timestamp:1"));
  const std::string by_other = sig_file(other.sign(package));
  // A wrong key gets its own message, distinct from that of altered data.
  EXPECT_EQ(verify(by_other, contents).error().message, "The signature was created with a different key than the one provided");

  // A trusted comment changed after signing breaks the global signature.
  std::string comment_changed = good;
  // 11 is the length of `timestamp:1`, so only the digit changes and the file keeps its layout.
  comment_changed.replace(comment_changed.find("timestamp:1"), 11, "timestamp:2");
  EXPECT_EQ(verify(comment_changed, contents).error().message, "The signature verification failed");

  const std::string other_algorithm = edit_line(good, 1, [](std::vector<std::uint8_t>& b) { b[0] = 'X'; });
  EXPECT_EQ(verify(other_algorithm, contents).error().message, "Unexpected signature algorithm");

  const std::string key_file = peers::read_text(key.public_key);
  // The comma operator makes this one statement that sets both bytes. Such a key still parses; the
  // refusal comes only when it is used to verify.
  auto slh = parse_minisign_public_key(edit_line(key_file, 1, [](std::vector<std::uint8_t>& b) { b[0] = 'S', b[1] = 'L'; }));
  ASSERT_TRUE(slh);
  EXPECT_EQ(verify_minisign(*slh, parse_minisign_signature(good).value(), bytes_of(contents)).error().message,
            "This signature algorithm is not supported by this implementation");

  // In turn: no lines at all, no payload line, a wrong first line, a payload that is not Base64,
  // and a payload one byte short. All five give the same message.
  const std::string bad_files[] = {"", "untrusted comment: x\n", "no comment\nRWQ=\n", "untrusted comment: x\n!!!!\n",
                                   edit_line(key_file, 1, [](std::vector<std::uint8_t>& b) { b.pop_back(); })};
  for (const auto& file : bad_files)
    EXPECT_EQ(parse_minisign_public_key(file).error().message, kMinisignEncodingError) << file;
  std::string no_trusted = good;
  no_trusted.replace(no_trusted.find("trusted comment: "), 17, "comment: ");
  EXPECT_EQ(parse_minisign_signature(no_trusted).error().message, kMinisignEncodingError);
  // Lines may end in CR LF.
  std::string crlf;
  // The global signature covers the trusted comment, so a carriage return left on that line would
  // make the check fail.
  for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(verify(crlf, contents));
}

}  // namespace

#endif
