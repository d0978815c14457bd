# -DFDRECOVER_SANITIZE=ON: everything built with AddressSanitizer and
# UndefinedBehaviorSanitizer, any finding fatal.
option(FDRECOVER_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(FDRECOVER_SANITIZE)
  set(FDRECOVER_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${FDRECOVER_SANITIZER_FLAGS})
  add_link_options(${FDRECOVER_SANITIZER_FLAGS})
  # GCC's flow analysis sees the sanitizers' instrumentation and warns of
  # values "maybe used uninitialized" in the standard library's own headers
  # (std::regex, std::function); the sanitizers check such reads for real.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

# -DFDRECOVER_FUZZ=ON (with clang): everything instrumented for libFuzzer's
# coverage as well; the fuzz targets link libFuzzer itself.
option(FDRECOVER_FUZZ "Build the fuzz targets (clang's libFuzzer; CMAKE_CXX_COMPILER=clang++)" OFF)
if(FDRECOVER_FUZZ)
  set(FDRECOVER_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${FDRECOVER_FUZZ_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()
