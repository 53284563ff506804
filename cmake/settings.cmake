# Settings of the build. Tests build their own clients with other values through the
# same variables (see quorvane_add_client in src/CMakeLists.txt).
set(QUORVANE_PRODUCTION_ORIGIN "https://app.quorvane.com/" CACHE STRING "Origin the web application is loaded from")
set(QUORVANE_STAGING_ORIGIN "https://staging.app.quorvane.com/" CACHE STRING "Staging origin allowed to use the bridge")
set(QUORVANE_UPDATE_ENDPOINT "https://quorvane-updates.storage.example-cloud.net/desktop/latest.json"
    CACHE STRING "Update manifest address")
set(QUORVANE_UPDATE_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQ0Q5MzNBQzI4Q0M5RUFBRQpSV1N1NnNtTXdqcVR6WHpQMnZya1l4S1ZuWkVUTHE5YnV4WGprbVpmdit2a1lxbjVUaXZ6VGY0awo="
    CACHE STRING "Base64 of the minisign public-key file that update packages are verified with")

# The production origin is the front-end address and, with "*" appended, an origin pattern
# of the access rules: it must be an https origin with the path "/" whose host holds no
# URL-pattern syntax, or the pattern would grant other pages than the origin's.
function(quorvane_check_production_origin origin)
  set(prefix "QUORVANE_PRODUCTION_ORIGIN \"${origin}\"")
  if(NOT origin MATCHES "^([A-Za-z][A-Za-z0-9+.-]*)://")
    message(FATAL_ERROR "${prefix} is not an absolute address: give an https origin such as \"https://app.example.com/\"")
  endif()
  string(TOLOWER "${CMAKE_MATCH_1}" scheme)
  if(NOT scheme STREQUAL "https")
    message(FATAL_ERROR "${prefix} uses the scheme \"${scheme}\": the production origin must be https")
  endif()
  string(LENGTH "${CMAKE_MATCH_0}" skip)
  string(SUBSTRING "${origin}" ${skip} -1 rest)
  string(FIND "${rest}" "/" slash)
  if(slash EQUAL -1)
    set(authority "${rest}")
    set(path "")
  else()
    string(SUBSTRING "${rest}" 0 ${slash} authority)
    string(SUBSTRING "${rest}" ${slash} -1 path)
  endif()
  if(NOT path STREQUAL "/")
    message(FATAL_ERROR "${prefix} has the path \"${path}\": the production origin must end in its root path \"/\", "
                        "with no further path, query or fragment")
  endif()
  if(authority MATCHES "@")
    message(FATAL_ERROR "${prefix} carries user information: an origin is a scheme, a host and a port only")
  endif()
  # An optional port of digits; whatever else follows the host is part of it.
  set(host "${authority}")
  if(authority MATCHES "^(.*):([0-9]+)$")
    set(host "${CMAKE_MATCH_1}")
  endif()
  if(host STREQUAL "")
    message(FATAL_ERROR "${prefix} has no host")
  endif()
  if(host MATCHES "[][*:{}()?+\\\\]")
    message(FATAL_ERROR "${prefix} has URL-pattern syntax in its host \"${host}\" (one of * : { } ( ) ? + \\ [ ]): "
                        "the host must be a plain name or address")
  endif()
endfunction()
quorvane_check_production_origin("${QUORVANE_PRODUCTION_ORIGIN}")
