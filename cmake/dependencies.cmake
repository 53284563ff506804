# Every dependency comes from Debian's packages; nothing is downloaded at build time.
if(WIN32)
  # Header-only JSON from the host's package, seen through a folder of its own so that the
  # host's other headers stay out of the cross build.
  set(HARBOR_NLOHMANN_DIR "${CMAKE_BINARY_DIR}/third_party/include")
  file(MAKE_DIRECTORY "${HARBOR_NLOHMANN_DIR}")
  file(CREATE_LINK /usr/include/nlohmann "${HARBOR_NLOHMANN_DIR}/nlohmann" SYMBOLIC)
  add_library(harbor_json INTERFACE)
  target_include_directories(harbor_json SYSTEM INTERFACE "${HARBOR_NLOHMANN_DIR}")

  # GoogleTest from the sources Debian installs.
  if(HARBOR_TESTS)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  endif()
  # Link the runtime in, so the programs start under Wine and on Windows without DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # The updater: libgcrypt and zlib from the mingw-w64 packages; WinHTTP from the system.
  set(HARBOR_UPDATER_LIBRARIES gcrypt gpg-error z winhttp ws2_32)
else()
  find_package(nlohmann_json 3 REQUIRED)
  add_library(harbor_json INTERFACE)
  target_link_libraries(harbor_json INTERFACE nlohmann_json::nlohmann_json)

  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
  # The system services of the core (shell, URL schemes, single instance) use GLib and GIO.
  pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-unix-2.0)
  find_package(Threads REQUIRED)
  # The updater: HTTP, signatures, inflate.
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  pkg_check_modules(GCRYPT REQUIRED IMPORTED_TARGET libgcrypt)
  find_package(ZLIB REQUIRED)
  set(HARBOR_UPDATER_LIBRARIES PkgConfig::CURL PkgConfig::GCRYPT ZLIB::ZLIB)
  if(HARBOR_TESTS)
    find_package(GTest REQUIRED)
  endif()
  if(HARBOR_BENCHMARKS)
    find_package(benchmark REQUIRED)
  endif()
endif()
