function(harbor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow
    # Flowing off the end of a value-returning body is undefined: the optimiser may make it spin.
    -Werror=return-type)
endfunction()
