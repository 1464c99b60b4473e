# The native DOS build: the core and src/platform/dos compiled by the host's g++ as 16-bit i386
# code, linked by GNU ld with a linker script of our own into an ELF file laid out as the MZ
# executable, and taken out of it by objcopy as dos/KELVNCFG.EXE in the build tree. The host's
# libgcc and libstdc++ are 32-bit code and cannot be linked, so the few helpers the compiler calls
# are in src/platform/dos/runtime.cpp.
#
# kelvn_dos_executable() links further DOS programs (the tests' small tools) the same way.
if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86"))
  message(STATUS "kelvncfg: the DOS build needs GNU g++ for x86; skipped")
  return()
endif()

# The 16-bit compile needs the 32-bit C library headers that g++ includes even for freestanding
# code (Debian's g++-multilib). CI must have them; a developer's build goes on without DOS.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-m16 -march=i386 -ffreestanding")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)  # compiled only: nothing links 16-bit code here
check_cxx_source_compiles("#include <cstdint>\nstd::uint8_t probe() { return 0; }"
  KELVN_CAN_COMPILE_16BIT)
unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT KELVN_CAN_COMPILE_16BIT)
  if(DEFINED ENV{KELVN_CI})
    message(FATAL_ERROR "kelvncfg: g++ cannot compile 16-bit code here; install g++-multilib")
  endif()
  message(WARNING "kelvncfg: g++ cannot compile 16-bit code here (install g++-multilib); the DOS "
                  "executable and the 16-bit compile of the core are skipped")
  return()
endif()

# objcopy comes with ld in GNU binutils; CMake finds it beside the compiler.
if(NOT CMAKE_OBJCOPY)
  if(DEFINED ENV{KELVN_CI})
    message(FATAL_ERROR "kelvncfg: objcopy not found; install binutils")
  endif()
  message(WARNING "kelvncfg: objcopy not found (install binutils); the DOS executable is skipped")
  return()
endif()

set(KELVN_DOS_DIR ${PROJECT_SOURCE_DIR}/src/platform/dos)
set(KELVN_DOS_OUTPUT_DIR ${PROJECT_BINARY_DIR}/dos)
set(KELVN_DOS_LINKER_SCRIPT ${KELVN_DOS_DIR}/kelvn.ld)
# -fno-pie: the linker script places absolute addresses; -fomit-frame-pointer is not implied by
# -Os with -m16; a 4-byte stack alignment saves stack and code; sections per function let the
# linker drop what is never called; data aligned only as the ABI asks, since the 32-byte
# alignment of larger arrays buys nothing on a 16-bit bus and leaves gaps that follow link order.
# KELVN_DOS_CODE_PATHS keeps the core to its small paths (platform/code_paths.h).
set(KELVN_DOS_FLAGS
  -DKELVN_DOS_CODE_PATHS -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -nostdlib
  -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector -fno-pie
  -fomit-frame-pointer -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections -g0 -malign-data=abi)

# Compiles `sources` as a DOS object library `name`.
function(kelvn_dos_objects name)
  add_library(${name} OBJECT ${ARGN})
  # Options meant for host code (the sanitizers, say) have no place in 16-bit code.
  set_property(TARGET ${name} PROPERTY COMPILE_OPTIONS "")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${KELVN_WARNINGS} ${KELVN_DOS_FLAGS})
endfunction()

# Links the object libraries after `output` into dos/<output>, built by the target `target`.
# The link writes ELF, since ld drops unused sections only for an ELF output; the file is then
# the ELF file's loaded sections in load-address order, which is what objcopy's binary output
# gives. The linker map (dos/<output>.map) and the ELF file (dos/<output>.elf) stay beside it.
function(kelvn_dos_executable target output)
  set(exe ${KELVN_DOS_OUTPUT_DIR}/${output})
  set(objects)
  foreach(lib ${ARGN})
    list(APPEND objects $<TARGET_OBJECTS:${lib}>)
  endforeach()
  add_custom_command(OUTPUT ${exe}
    BYPRODUCTS ${exe}.elf ${exe}.map
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KELVN_DOS_OUTPUT_DIR}
    COMMAND ${CMAKE_LINKER} -m elf_i386 -nostdlib --gc-sections --no-check-sections
            -T ${KELVN_DOS_LINKER_SCRIPT} -Map ${exe}.map -o ${exe}.elf ${objects}
    COMMAND ${CMAKE_OBJCOPY} -O binary ${exe}.elf ${exe}
    DEPENDS ${objects} ${KELVN_DOS_LINKER_SCRIPT}
    COMMENT "Linking DOS executable ${output}"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${exe})
  # The objects are other targets' outputs: they must be built first.
  add_dependencies(${target} ${ARGN})
  set_property(TARGET ${target} PROPERTY KELVN_DOS_EXE ${exe})
endfunction()

# The start-up code, the service wrappers and the compiler's helpers: every DOS program has them.
kelvn_dos_objects(kelvn_dos_runtime
  ${KELVN_DOS_DIR}/startup.cpp ${KELVN_DOS_DIR}/services.cpp ${KELVN_DOS_DIR}/runtime.cpp)
# The machine interface over the real services, with its interrupt thunks.
kelvn_dos_objects(kelvn_dos_machine ${KELVN_DOS_DIR}/dos_machine.cpp ${KELVN_DOS_DIR}/hooks.cpp)
kelvn_dos_objects(kelvn_dos_program ${KELVN_CORE_SOURCES} ${KELVN_DOS_DIR}/main.cpp)
# --version prints it.
set_property(SOURCE ${KELVN_DOS_DIR}/main.cpp TARGET_DIRECTORY kelvn_dos_program APPEND PROPERTY
  COMPILE_DEFINITIONS KELVN_VERSION="${PROJECT_VERSION}")
kelvn_dos_executable(kelvncfg_dos KELVNCFG.EXE kelvn_dos_runtime kelvn_dos_machine kelvn_dos_program)
