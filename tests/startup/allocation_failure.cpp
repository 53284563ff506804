// Asks for far more memory than any machine has.
#include <cstddef>
#include <cstdio>
#include <vector>

int main() {
  volatile std::size_t huge = std::size_t{1} << 60;
  auto* p = new char[huge];
  std::printf("allocated %p\n", static_cast<void*>(p));
  return 0;
}
