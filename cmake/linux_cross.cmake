# The Linux program for ARM boards, cross-built with every build as <name>/kelvncfg in the build
# tree: this whole project configured once more per target (in <name>/) with clang and Debian's
# cross libraries (libc6-dev-<arch>-cross, libstdc++-12-dev-<arch>-cross, libgcc-12-dev-<arch>-
# cross, binutils-<triple>), which install beside g++-multilib where the cross g++ packages would
# remove it. Such a build makes only the program, its unit tests and its Debian package. Without
# clang or a target's libraries that target is skipped, and the build says so; CI requires them.
#
# The targets, one row each: name, GNU triple, Debian architecture (empty: no package), the
# qemu user-mode emulator and CPU that run it in the tests (named explicitly: binfmt_misc may not
# be mounted), whether its unit tests are built, extra compile flags and extra link flags.
set(KELVN_CROSS_TARGETS
  # 64-bit ARM: Raspberry Pi 3 and later under a 64-bit system, most ARM servers.
  "aarch64|aarch64-linux-gnu|arm64|qemu-aarch64-static|max|ON||"
  # Debian's armhf (ARMv7 with VFP): 32-bit systems on the Raspberry Pi 2 and later.
  "armhf|arm-linux-gnueabihf|armhf|qemu-arm-static|max|ON||"
  # The oldest Raspberry Pi boards (1 and Zero, ARM1176), on which armhf code stops with SIGILL:
  # ARMv6 code against Debian's armel libraries. The program only, tested by the parity table,
  # and linked statically whatever the other builds do: the systems on those boards (Raspberry
  # Pi OS) are hard-float and have no armel C library to load.
  "armv6|arm-linux-gnueabi||qemu-arm-static|arm1176|OFF|-march=armv6 -marm|-static")

find_program(KELVN_CLANGXX NAMES clang++ clang++-14)
# The ARM unit tests run among the host's tests: where those are left out (KELVN_TESTS off, or no
# GoogleTest here), so are they.
set(KELVN_CROSS_UNIT_TESTS OFF)
if(KELVN_TESTS)
  find_package(GTest QUIET)
  set(KELVN_CROSS_UNIT_TESTS ${GTest_FOUND})
endif()
include(ExternalProject)
set(maintainer "")
if(DEFINED CACHE{KELVN_MAINTAINER})
  set(maintainer "-DKELVN_MAINTAINER:STRING=$CACHE{KELVN_MAINTAINER}")
endif()
set(KELVN_CROSS_BUILDS "")
foreach(row ${KELVN_CROSS_TARGETS})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 KELVN_CROSS_NAME)
  list(GET fields 1 KELVN_CROSS_TRIPLE)
  list(GET fields 2 deb_arch)
  list(GET fields 5 with_tests)
  list(GET fields 6 KELVN_CROSS_FLAGS)
  list(GET fields 7 KELVN_CROSS_LINK_FLAGS)
  string(REGEX REPLACE "-.*" "" KELVN_CROSS_PROCESSOR ${KELVN_CROSS_TRIPLE})
  set(missing "")
  if(NOT KELVN_CLANGXX)
    set(missing "clang")
  endif()
  foreach(needed /usr/${KELVN_CROSS_TRIPLE}/lib/libc.a /usr/bin/${KELVN_CROSS_TRIPLE}-ld)
    if(NOT EXISTS ${needed})
      list(APPEND missing ${needed})
    endif()
  endforeach()
  file(GLOB cxx_runtime /usr/lib/gcc-cross/${KELVN_CROSS_TRIPLE}/*/libstdc++.a)
  if(NOT cxx_runtime)
    list(APPEND missing "libstdc++ for ${KELVN_CROSS_TRIPLE}")
  endif()
  if(missing)
    string(REPLACE ";" ", " missing "${missing}")
    if(DEFINED ENV{KELVN_CI})
      message(FATAL_ERROR "kelvncfg: the ${KELVN_CROSS_NAME} build lacks ${missing}")
    endif()
    message(STATUS "kelvncfg: ${missing} missing; the ${KELVN_CROSS_NAME} program is skipped")
    continue()
  endif()
  if(NOT KELVN_CROSS_UNIT_TESTS)
    set(with_tests OFF)
  endif()
  set(deb_arch_arg "")
  if(deb_arch)
    set(deb_arch_arg -DKELVN_DEB_ARCHITECTURE=${deb_arch})
  endif()
  set(toolchain ${PROJECT_BINARY_DIR}/cmake/${KELVN_CROSS_NAME}-toolchain.cmake)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/linux-cross/toolchain.cmake.in ${toolchain} @ONLY)
  set(dir ${PROJECT_BINARY_DIR}/${KELVN_CROSS_NAME})
  ExternalProject_Add(kelvncfg_${KELVN_CROSS_NAME}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${toolchain}
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DKELVN_CROSS=${KELVN_CROSS_NAME}
      ${deb_arch_arg}
      -DKELVN_TESTS=${with_tests}
      -DKELVN_WERROR=${KELVN_WERROR}
      -DKELVN_RELEASE_EPOCH=${KELVN_SOURCE_DATE_EPOCH}
    # The maintainer's name holds blanks; a cache argument keeps it one value. Unset on the first
    # configure unless given there, the sub-build then takes the same default.
    CMAKE_CACHE_ARGS ${maintainer}
    INSTALL_COMMAND ""
    # The sub-build is incremental; it runs every time so that it sees changed sources.
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${dir}/kelvncfg)
  if(deb_arch)
    list(APPEND KELVN_CROSS_BUILDS ${dir})
  endif()
  # What the tests need of each build: its tree, its package's architecture, whether it has unit
  # tests, and the emulator's command line (empty without qemu), with the target's libraries.
  set(KELVN_CROSS_${KELVN_CROSS_NAME}_DIR ${dir})
  set(KELVN_CROSS_${KELVN_CROSS_NAME}_DEB_ARCH "${deb_arch}")
  set(KELVN_CROSS_${KELVN_CROSS_NAME}_UNIT ${with_tests})
  list(GET fields 3 qemu)
  list(GET fields 4 cpu)
  find_program(KELVN_QEMU_${KELVN_CROSS_NAME} NAMES ${qemu})
  if(KELVN_QEMU_${KELVN_CROSS_NAME})
    set(KELVN_CROSS_${KELVN_CROSS_NAME}_EMULATOR
      ${KELVN_QEMU_${KELVN_CROSS_NAME}} -L /usr/${KELVN_CROSS_TRIPLE} -cpu ${cpu})
  elseif(DEFINED ENV{KELVN_CI})
    message(FATAL_ERROR "kelvncfg: ${qemu} not found; install qemu-user-static")
  else()
    message(STATUS "kelvncfg: ${qemu} missing (qemu-user-static); the ${KELVN_CROSS_NAME} tests are skipped")
    set(KELVN_CROSS_${KELVN_CROSS_NAME}_EMULATOR "")
  endif()
  list(APPEND KELVN_CROSS_NAMES ${KELVN_CROSS_NAME})
endforeach()
