# Warnings on our own code, as errors.
function(fdrecover_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()
