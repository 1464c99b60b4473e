# The native 64-bit Windows executable, windows/kelvncfg.exe in the build tree: the core and
# src/platform/windows cross-compiled by Debian's MinGW-w64 g++ (posix threads) in a separate
# configuration (cmake/windows/), built with every build. Without that toolchain the build goes
# on without the Windows executable and says so; CI requires it.

# The compiler, and the resource compiler of the same toolchain for the executable's version
# information; each with the Debian package that has it.
find_program(KELVN_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix)
find_program(KELVN_MINGW_WINDRES NAMES x86_64-w64-mingw32-windres)
find_program(KELVN_MINGW_OBJDUMP NAMES x86_64-w64-mingw32-objdump)
set(missing)
if(NOT KELVN_MINGW_CXX)
  list(APPEND missing "x86_64-w64-mingw32-g++-posix (install g++-mingw-w64-x86-64-posix)")
endif()
if(NOT KELVN_MINGW_WINDRES)
  list(APPEND missing "x86_64-w64-mingw32-windres (install binutils-mingw-w64-x86-64)")
endif()
if(missing)
  list(JOIN missing " and " missing)
  if(DEFINED ENV{KELVN_CI})
    message(FATAL_ERROR "kelvncfg: ${missing} not found")
  endif()
  message(WARNING "kelvncfg: ${missing} not found; the Windows executable is skipped")
  return()
endif()

include(ExternalProject)
set(KELVN_WINDOWS_OUTPUT_DIR ${PROJECT_BINARY_DIR}/windows)
set(KELVN_WINDOWS_EXE ${KELVN_WINDOWS_OUTPUT_DIR}/kelvncfg.exe)
# The tests' Windows pipe (tests/windows), kept out of the executable's folder.
set(KELVN_WINDOWS_PIPE_FEEDER ${PROJECT_BINARY_DIR}/windows-cross/kelvn_pipe_feeder.exe)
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
  BUILD_BYPRODUCTS ${KELVN_WINDOWS_EXE} ${KELVN_WINDOWS_PIPE_FEEDER})
