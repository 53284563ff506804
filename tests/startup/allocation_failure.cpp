// Asks for far more memory than any machine has; with "aligned", as an over-aligned request.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

int main(int argc, char** argv) {
  volatile std::size_t huge = std::size_t{1} << 60;
  void* p = argc > 1 && std::strcmp(argv[1], "aligned") == 0 ? ::operator new[](huge, std::align_val_t{64})
                                                               : new char[huge];
  std::printf("allocated %p\n", static_cast<void*>(p));
  return 0;
}
