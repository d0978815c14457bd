# -DFDRECOVER_SANITIZE=ON: everything built with AddressSanitizer and
# UndefinedBehaviorSanitizer, any finding fatal.
option(FDRECOVER_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(FDRECOVER_SANITIZE)
  set(FDRECOVER_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${FDRECOVER_SANITIZER_FLAGS})
  add_link_options(${FDRECOVER_SANITIZER_FLAGS})
endif()

# -DFDRECOVER_FUZZ=ON (with clang): everything instrumented for libFuzzer's
# coverage as well; the fuzz targets link libFuzzer itself.
option(FDRECOVER_FUZZ "Build the fuzz targets (clang's libFuzzer; CMAKE_CXX_COMPILER=clang++)" OFF)
if(FDRECOVER_FUZZ)
  set(FDRECOVER_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${FDRECOVER_FUZZ_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()
