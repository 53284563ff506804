# Configures the settings-only project with each production origin and expects the bad
# ones to stop the configuration with their message, the good ones to pass.
# -DSOURCE=<source tree> -DWORK=<scratch folder>
set(bad_cases
    "http://app.example.com/|uses the scheme \"http\": the production origin must be https"
    "HTTP://app.example.com/|uses the scheme \"http\""
    "app.example.com|is not an absolute address"
    "https://app.example.com|has the path \"\": the production origin must end in its root path"
    "https://app.example.com/app/|has the path \"/app/\""
    "https://app.example.com/?x=1|has the path \"/?x=1\""
    "https://app.example.com/#top|has the path \"/#top\""
    "https://*.example.com/|has URL-pattern syntax in its host \"*.example.com\""
    "https://app.example.com:*/|has URL-pattern syntax in its host \"app.example.com:*\""
    "https://{app,evil}.example.com/|has URL-pattern syntax in its host \"{app,evil}.example.com\""
    "https://app(.*).example.com/|has URL-pattern syntax in its host"
    "https://app.example.com?/|has URL-pattern syntax in its host \"app.example.com?\""
    "https://:name.example.com/|has URL-pattern syntax in its host \":name.example.com\""
    "https://app+.example.com/|has URL-pattern syntax in its host"
    "https://[::1]/|has URL-pattern syntax in its host \"[::1]\""
    "https://user@app.example.com/|carries user information"
    "https:///|has no host"
    "https://:8443/|has no host")
set(good_cases "https://app.quorvane.com/" "https://app.example.com:8443/" "https://127.0.0.1/" "HTTPS://App.Example.com/")

set(index 0)
function(configure_with origin out_rc out_text)
  math(EXPR next "${index} + 1")
  set(index ${next} PARENT_SCOPE)
  set(dir "${WORK}/case-${index}")
  file(REMOVE_RECURSE "${dir}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/tests/startup/origin_setting -B "${dir}"
                          -DQUORVANE_SOURCE_DIR=${SOURCE} "-DQUORVANE_PRODUCTION_ORIGIN=${origin}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # CMake wraps long messages; the check reads them as one line.
  string(REGEX REPLACE "\n *" " " text "${out}${err}")
  set(${out_rc} "${rc}" PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(entry IN LISTS bad_cases)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} origin)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${entry}" ${from} -1 expected)
  configure_with("${origin}" rc text)
  string(FIND "${text}" "${expected}" found)
  if(rc EQUAL 0)
    string(APPEND failures "\n  ${origin}: configured without complaint")
  elseif(found EQUAL -1)
    string(APPEND failures "\n  ${origin}: expected \"${expected}\" in:\n${text}")
  endif()
endforeach()
foreach(origin IN LISTS good_cases)
  configure_with("${origin}" rc text)
  if(NOT rc EQUAL 0)
    string(APPEND failures "\n  ${origin}: refused:\n${text}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "production origin check:${failures}")
endif()
