# HARBOR_SANITIZE builds everything with AddressSanitizer (LeakSanitizer included) and
# UndefinedBehaviorSanitizer; HARBOR_FUZZ adds the libFuzzer targets of tests/fuzz. Both
# need clang and are for Linux; the "sanitize" preset sets them (unit tests and fuzz
# targets only: the GUI and start-up tests run in the plain build).
option(HARBOR_FUZZ "Build the libFuzzer targets of tests/fuzz (clang, implies HARBOR_SANITIZE)" OFF)
option(HARBOR_SANITIZE "Build with ASan and UBSan (clang); unit tests only" ${HARBOR_FUZZ})

if(HARBOR_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR WIN32)
    message(FATAL_ERROR "HARBOR_SANITIZE and HARBOR_FUZZ need clang on Linux")
  endif()
  set(HARBOR_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${HARBOR_SANITIZER_FLAGS})
  add_link_options(${HARBOR_SANITIZER_FLAGS})
  if(HARBOR_FUZZ)
    # Coverage feedback for libFuzzer in all code; only the fuzz targets link its main.
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endif()

# The access tables' static checks (src/quorvane/context/access_table.h) take about four
# million constant-evaluation steps; clang stops at one million by default.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fconstexpr-steps=16777216)
endif()
