// The client executable's own header: the main thread's stack reservation.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Reads the client executable from disk as raw bytes and goes from the DOS header to the 64-bit NT
// headers to check the stack reserve stored there.
TEST(ClientExecutable, ReservesTheUsualOneMebibyteForItsMainThread) {
  std::ifstream in(std::filesystem::path(HARBOR_CLIENT_EXE), std::ios::binary);
  const std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(image.size(), sizeof(IMAGE_DOS_HEADER));
  IMAGE_DOS_HEADER dos;
  std::memcpy(&dos, image.data(), sizeof dos);
  ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
  ASSERT_LE(static_cast<std::size_t>(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS64), image.size());
  IMAGE_NT_HEADERS64 nt;
  // Copied out, not cast in place, because a byte buffer at this offset promises no alignment for
  // the struct.
  std::memcpy(&nt, image.data() + dos.e_lfanew, sizeof nt);
  ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
  ASSERT_EQ(nt.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
  EXPECT_EQ(nt.OptionalHeader.SizeOfStackReserve, 1024u * 1024u);
}

}  // namespace
