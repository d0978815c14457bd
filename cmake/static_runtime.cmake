# The native programs carry the C++ runtime (libstdc++, libgcc) in them,
# and share only the C library: loading libstdc++.so and binding its
# symbols took a fifth of the CPU time of a whole run on an image file, and
# libgcc_s.so probed the processor a second time.  What of the runtime they
# never call is left out (--gc-sections): a third of the code, fewer pages
# to map at every start.  Not in the sanitizer and fuzz builds, whose
# runtimes want the shared one; the Windows programs link everything in
# already (i686-w64-mingw32.cmake).  FDRECOVER_STATIC_RUNTIME says whether
# this build does.
set(FDRECOVER_STATIC_RUNTIME OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT FDRECOVER_SANITIZE AND NOT FDRECOVER_FUZZ)
  set(FDRECOVER_STATIC_RUNTIME ON)
endif()

function(fdrecover_static_runtime target)
  if(FDRECOVER_STATIC_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
  endif()
endfunction()
