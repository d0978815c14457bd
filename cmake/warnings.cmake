# Warnings on our own code; as errors only when asked (the test command and
# CI ask), so that a newer compiler's new warning does not stop a user's build.
option(FDRECOVER_WERROR "Treat compiler warnings as errors" OFF)
function(fdrecover_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<BOOL:${FDRECOVER_WERROR}>:-Werror>)
endfunction()
