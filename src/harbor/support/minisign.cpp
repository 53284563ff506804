#include "harbor/support/minisign.h"

#include <gcrypt.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "harbor/support/base64.h"

namespace harbor::support {

namespace {

Error encoding_error() { return make_error(std::string(kMinisignEncodingError)); }

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

Result<std::vector<std::uint8_t>> decode_line(std::string_view line) {
  auto bytes = base64_decode(line);
  if (!bytes) return encoding_error();
  return bytes;
}

void init_gcrypt() {
  static std::once_flag once;
  std::call_once(once, [] {
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

// Ed25519 verification (RFC 8032 5.1.7) on libgcrypt's curve arithmetic: its S-expression
// interface keeps at most 64 KiB in one datum, too little for a legacy-signed package.
struct Mpi {
  gcry_mpi_t v = nullptr;
  Mpi() = default;
  explicit Mpi(gcry_mpi_t value) : v(value) {}
  ~Mpi() { gcry_mpi_release(v); }
  Mpi(const Mpi&) = delete;
  Mpi& operator=(const Mpi&) = delete;
};
struct Point {
  gcry_mpi_point_t v = gcry_mpi_point_new(0);
  Point() = default;
  explicit Point(gcry_mpi_point_t value) { gcry_mpi_point_release(v), v = value; }
  ~Point() { gcry_mpi_point_release(v); }
  Point(const Point&) = delete;
  Point& operator=(const Point&) = delete;
};

// A little-endian number as an MPI.
Mpi little_endian(const std::uint8_t* bytes, std::size_t n) {
  std::vector<std::uint8_t> big(bytes, bytes + n);
  std::reverse(big.begin(), big.end());
  gcry_mpi_t out = nullptr;
  gcry_mpi_scan(&out, GCRYMPI_FMT_USG, big.data(), big.size(), nullptr);
  return Mpi(out);
}

bool decode_point(Point& out, const std::uint8_t* bytes, gcry_ctx_t ctx) {
  Mpi encoded(gcry_mpi_set_opaque_copy(nullptr, bytes, 256));
  return gcry_mpi_ec_decode_point(out.v, encoded.v, ctx) == 0 && gcry_mpi_ec_curve_point(out.v, ctx);
}

bool ed25519_verify(std::string_view public_key, std::string_view signature, std::span<const std::uint8_t> message) {
  init_gcrypt();
  if (public_key.size() != 32 || signature.size() != 64) return false;
  const auto* a_bytes = reinterpret_cast<const std::uint8_t*>(public_key.data());
  const auto* r_bytes = reinterpret_cast<const std::uint8_t*>(signature.data());
  gcry_ctx_t ctx = nullptr;
  if (gcry_mpi_ec_new(&ctx, nullptr, "Ed25519")) return false;
  std::unique_ptr<void, void (*)(void*)> ctx_owner(ctx, [](void* c) { gcry_ctx_release(static_cast<gcry_ctx_t>(c)); });

  Point a, r;
  if (!decode_point(a, a_bytes, ctx) || !decode_point(r, r_bytes, ctx)) return false;
  Mpi order(gcry_mpi_ec_get_mpi("n", ctx, 1));
  Mpi s = little_endian(r_bytes + 32, 32);
  if (!order.v || !s.v || gcry_mpi_cmp(s.v, order.v) >= 0) return false;

  // k = SHA-512(R || A || M) mod n
  gcry_md_hd_t md = nullptr;
  if (gcry_md_open(&md, GCRY_MD_SHA512, 0)) return false;
  gcry_md_write(md, r_bytes, 32);
  gcry_md_write(md, a_bytes, 32);
  gcry_md_write(md, message.data(), message.size());
  Mpi k = little_endian(gcry_md_read(md, GCRY_MD_SHA512), 64);
  gcry_md_close(md);
  gcry_mpi_mod(k.v, k.v, order.v);

  // [S]B must equal R + [k]A.
  Point base(gcry_mpi_ec_get_point("g", ctx, 1));
  Point sb, ka, sum;
  gcry_mpi_ec_mul(sb.v, s.v, base.v, ctx);
  gcry_mpi_ec_mul(ka.v, k.v, a.v, ctx);
  gcry_mpi_ec_add(sum.v, r.v, ka.v, ctx);
  Mpi x1(gcry_mpi_new(0)), y1(gcry_mpi_new(0)), x2(gcry_mpi_new(0)), y2(gcry_mpi_new(0));
  if (gcry_mpi_ec_get_affine(x1.v, y1.v, sb.v, ctx) || gcry_mpi_ec_get_affine(x2.v, y2.v, sum.v, ctx)) return false;
  return gcry_mpi_cmp(x1.v, x2.v) == 0 && gcry_mpi_cmp(y1.v, y2.v) == 0;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
  auto lines = split_lines(file_text);
  if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) return encoding_error();
  auto bytes = decode_line(lines[1]);
  if (!bytes) return bytes.take_error();
  if (bytes->size() < 10) return encoding_error();
  MinisignPublicKey key;
  key.algorithm = {static_cast<char>((*bytes)[0]), static_cast<char>((*bytes)[1])};
  const bool ed = key.algorithm[0] == 'E' && (key.algorithm[1] == 'd' || key.algorithm[1] == 'D');
  const bool sl = key.algorithm[0] == 'S' && key.algorithm[1] == 'L';
  if (!ed && !sl) return encoding_error();
  if (ed && bytes->size() != 42) return encoding_error();
  std::copy(bytes->begin() + 2, bytes->begin() + 10, key.key_id.begin());
  key.key.assign(bytes->begin() + 10, bytes->end());
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view file_text) {
  auto lines = split_lines(file_text);
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrusted))
    return encoding_error();
  auto sig = decode_line(lines[1]);
  if (!sig) return sig.take_error();
  auto global = decode_line(lines[3]);
  if (!global) return global.take_error();
  if (sig->size() < 10 || global->size() != 64) return encoding_error();
  MinisignSignature out;
  out.algorithm = {static_cast<char>((*sig)[0]), static_cast<char>((*sig)[1])};
  std::copy(sig->begin() + 2, sig->begin() + 10, out.key_id.begin());
  out.signature.assign(sig->begin() + 10, sig->end());
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  out.global_signature.assign(global->begin(), global->end());
  return out;
}

Result<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                             std::span<const std::uint8_t> data) {
  if (key.key_id != signature.key_id)
    return make_error("The signature was created with a different key than the one provided");
  if (key.algorithm[0] == 'S') return make_error("This signature algorithm is not supported by this implementation");
  const bool prehashed = signature.algorithm[0] == 'E' && signature.algorithm[1] == 'D';
  const bool legacy = signature.algorithm[0] == 'E' && signature.algorithm[1] == 'd';
  if (!prehashed && !legacy) return make_error("Unexpected signature algorithm");
  if (signature.signature.size() != 64) return encoding_error();

  const Error failed = make_error("The signature verification failed");
  if (prehashed) {
    init_gcrypt();
    std::array<std::uint8_t, 64> digest{};
    gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, digest.data(), data.data(), data.size());
    if (!ed25519_verify(key.key, signature.signature, digest)) return failed;
  } else if (!ed25519_verify(key.key, signature.signature, data)) {
    return failed;
  }
  // The global signature covers the signature and the trusted comment.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (!ed25519_verify(key.key, signature.global_signature, global)) return failed;
  return {};
}

}  // namespace harbor::support
