# The 32-bit Windows programs, cross-built beside the native ones whenever
# Debian's mingw-w64 is installed and can build a program; the Wine tests run
# them.  Sets FDRECOVER_WIN32_DIR (where fdrecover.exe and fdtool.exe land,
# "" when they are not built) and FDRECOVER_WIN32_MISSING (why they are not
# built).
option(FDRECOVER_BUILD_WIN32 "Cross-build the Windows programs with mingw-w64 when it is installed" ON)
set(FDRECOVER_WIN32_DIR "")
set(FDRECOVER_WIN32_MISSING "")
if(CMAKE_CROSSCOMPILING OR WIN32)
  return()
endif()
if(NOT FDRECOVER_BUILD_WIN32)
  set(FDRECOVER_WIN32_MISSING "the Windows build is turned off (FDRECOVER_BUILD_WIN32=OFF)")
  return()
endif()

find_program(FDRECOVER_MINGW_CXX i686-w64-mingw32-g++)
if(NOT FDRECOVER_MINGW_CXX)
  set(FDRECOVER_WIN32_MISSING "mingw-w64 is not installed (package g++-mingw-w64-i686)")
  message(STATUS "Windows programs: not built, ${FDRECOVER_WIN32_MISSING}")
  return()
endif()

# A broken cross compiler must not break the native build: try it first on
# a program that uses what ours use (Win32 API, C++ runtime, static link).
set(check_dir ${PROJECT_BINARY_DIR}/win32-check)
file(MAKE_DIRECTORY ${check_dir})
file(WRITE ${check_dir}/check.cpp
  "#include <windows.h>\n#include <string>\nint main() { std::string s(\"x\"); return GetCurrentProcessId() == 0 ? 1 : (int)s.size() - 1; }\n")
execute_process(
  COMMAND ${FDRECOVER_MINGW_CXX} -std=c++17 -static -static-libgcc -static-libstdc++ check.cpp -o check.exe
  WORKING_DIRECTORY ${check_dir}
  RESULT_VARIABLE check_status
  OUTPUT_VARIABLE check_output
  ERROR_VARIABLE check_output)
if(NOT check_status EQUAL 0)
  string(REGEX REPLACE "\n.*" "" first_line "${check_output}")
  set(FDRECOVER_WIN32_MISSING "mingw-w64 cannot build a program (${FDRECOVER_MINGW_CXX}: ${first_line})")
  message(WARNING "Windows programs: not built, ${FDRECOVER_WIN32_MISSING}; their tests will skip")
  return()
endif()

include(ExternalProject)
set(FDRECOVER_WIN32_DIR ${PROJECT_BINARY_DIR}/win32)
ExternalProject_Add(fdrecover_win32
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${FDRECOVER_WIN32_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/i686-w64-mingw32.cmake
             -DCMAKE_BUILD_TYPE=Release -DFDRECOVER_BUILD_TESTS=OFF -DFDRECOVER_WERROR=${FDRECOVER_WERROR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${FDRECOVER_WIN32_DIR}/fdrecover.exe ${FDRECOVER_WIN32_DIR}/fdtool.exe)
message(STATUS "Windows programs: cross-built into ${FDRECOVER_WIN32_DIR}")
