# The native 64-bit Windows executable, windows/kelvncfg.exe in the build tree: the core and
# src/platform/windows cross-compiled by Debian's MinGW-w64 g++ (posix threads) in a separate
# configuration (cmake/windows/), built with every build. Without that compiler the build goes
# on without the Windows executable and says so; CI requires it.
find_program(KELVN_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix)
if(NOT KELVN_MINGW_CXX)
  if(DEFINED ENV{KELVN_CI})
    message(FATAL_ERROR "kelvncfg: x86_64-w64-mingw32-g++-posix not found; install g++-mingw-w64-x86-64-posix")
  endif()
  message(WARNING "kelvncfg: x86_64-w64-mingw32-g++-posix not found (install "
                  "g++-mingw-w64-x86-64-posix); the Windows executable is skipped")
  return()
endif()
find_program(KELVN_MINGW_OBJDUMP NAMES x86_64-w64-mingw32-objdump)
# The resource compiler of the same toolchain, for the executable's version information.
find_program(KELVN_MINGW_WINDRES NAMES x86_64-w64-mingw32-windres)
if(NOT KELVN_MINGW_WINDRES)
  if(DEFINED ENV{KELVN_CI})
    message(FATAL_ERROR "kelvncfg: x86_64-w64-mingw32-windres not found; install binutils-mingw-w64-x86-64")
  endif()
  message(WARNING "kelvncfg: x86_64-w64-mingw32-windres not found (install "
                  "binutils-mingw-w64-x86-64); the Windows executable is skipped")
  return()
endif()

include(ExternalProject)
set(KELVN_WINDOWS_OUTPUT_DIR ${PROJECT_BINARY_DIR}/windows)
set(KELVN_WINDOWS_EXE ${KELVN_WINDOWS_OUTPUT_DIR}/kelvncfg.exe)
ExternalProject_Add(kelvncfg_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/windows
  BINARY_DIR ${PROJECT_BINARY_DIR}/windows-cross
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/windows/toolchain.cmake
    -DKELVN_MINGW_CXX=${KELVN_MINGW_CXX}
    -DKELVN_MINGW_WINDRES=${KELVN_MINGW_WINDRES}
    -DKELVN_WERROR=${KELVN_WERROR}
    -DKELVN_VERSION=${PROJECT_VERSION}
    -DKELVN_OUTPUT_DIR=${KELVN_WINDOWS_OUTPUT_DIR}
  INSTALL_COMMAND ""
  # The sub-build is incremental; it runs every time so that it sees changed sources.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${KELVN_WINDOWS_EXE})
