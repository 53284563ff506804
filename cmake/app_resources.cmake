# The application's icon and executable resources, made from the committed files of icons/
# (scripts/make-icons.sh draws them from icons/source/icon.svg; the build needs no tools).
#
# Windows: QUORVANE_WINDOWS_RESOURCES, a generated .rc with icon group 32512, the version
# block and the manifest. Linux: QUORVANE_ICON_LIBRARY, the same PNG set as byte arrays
# (harbor::platform::embedded_icon_images).

set(QUORVANE_ICON_DIR "${PROJECT_SOURCE_DIR}/icons/windows")
# The order of the icon group's directory.
set(QUORVANE_ICON_SIZES 32 16 24 48 64 256)
set(QUORVANE_ICON_FILES "")
foreach(size ${QUORVANE_ICON_SIZES})
  list(APPEND QUORVANE_ICON_FILES "${QUORVANE_ICON_DIR}/${size}.png")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUORVANE_ICON_FILES})

set(QUORVANE_RESOURCE_DIR "${CMAKE_BINARY_DIR}/resources")

if(WIN32)
  enable_language(RC)
  # windres would turn an .ico into RT_ICON entries of its own order; writing the RT_ICON
  # (type 3) and RT_GROUP_ICON (type 14) resources directly keeps the order and the PNGs.
  set(QUORVANE_RC_ICONS "")
  set(QUORVANE_RC_GROUP "")
  list(LENGTH QUORVANE_ICON_SIZES QUORVANE_RC_ICON_COUNT)
  set(id 1)
  foreach(size ${QUORVANE_ICON_SIZES})
    set(png "${QUORVANE_ICON_DIR}/${size}.png")
    file(SIZE "${png}" bytes)
    string(APPEND QUORVANE_RC_ICONS "${id} 3 \"${png}\"\n")
    # GRPICONDIRENTRY: width and height bytes (256 is 0), colour count and reserved bytes,
    # planes, bit count, size in bytes (DWORD), icon id.
    math(EXPR dim "${size} % 256")
    math(EXPR dims "${dim} + ${dim} * 256")
    string(APPEND QUORVANE_RC_GROUP "  ${dims}, 0, 1, 32, ${bytes}L, ${id}")
    if(NOT id EQUAL QUORVANE_RC_ICON_COUNT)
      string(APPEND QUORVANE_RC_GROUP ",")
    endif()
    string(APPEND QUORVANE_RC_GROUP "\n")
    math(EXPR id "${id} + 1")
  endforeach()
  set(QUORVANE_MANIFEST "${PROJECT_SOURCE_DIR}/src/quorvane/resources/quorvane.manifest")
  set(QUORVANE_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  configure_file("${PROJECT_SOURCE_DIR}/src/quorvane/resources/quorvane.rc.in"
                 "${QUORVANE_RESOURCE_DIR}/quorvane.rc" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUORVANE_MANIFEST}")
  set(QUORVANE_WINDOWS_RESOURCES "${QUORVANE_RESOURCE_DIR}/quorvane.rc")
else()
  set(icon_source "${QUORVANE_RESOURCE_DIR}/embedded_icons.cpp")
  add_custom_command(
    OUTPUT "${icon_source}"
    COMMAND ${CMAKE_COMMAND} -D "OUTPUT=${icon_source}" -D "ICON_DIR=${QUORVANE_ICON_DIR}"
            -D "SIZES=${QUORVANE_ICON_SIZES}" -P "${PROJECT_SOURCE_DIR}/cmake/embed_icons.cmake"
    DEPENDS ${QUORVANE_ICON_FILES} "${PROJECT_SOURCE_DIR}/cmake/embed_icons.cmake"
    COMMENT "Embedding the application icons"
    VERBATIM)
  # An object file on each program's link line: harbor reads the set, the application
  # provides it, and a static archive would sit on the wrong side of libharbor.a.
  add_library(quorvane_icons OBJECT "${icon_source}")
  target_link_libraries(quorvane_icons PRIVATE harbor)
  set(QUORVANE_ICON_LIBRARY "$<TARGET_OBJECTS:quorvane_icons>")
endif()
