# The sources of the core, the one list that every build of it takes: the host build
# (CMakeLists.txt), the DOS build (cmake/dos.cmake) and the Windows build (cmake/windows/).
#
# Set KELVN_SRC_DIR to the tree's src/ before including this. It sets
#   KELVN_CORE_SOURCES      every .cpp under src/ outside platform/, so that a new folder of the
#                           core is in every build as soon as it has a source;
#   KELVN_PC_MODEL_SOURCES  the shared models of PC hardware (src/platform/*.cpp), which the
#                           machines without a real BIOS (the host, Windows) link, and the DOS
#                           executable does not;
#   KELVN_HOSTED_PC_SOURCES the PC that the host and Windows present (platform/hosted_pc.cpp),
#                           which their machines derive from, and the buffers of their
#                           redirected streams (platform/redirected_buffers.cpp): it is built with each host's own
#                           code and options (the host's has run-time type information).
if(NOT KELVN_SRC_DIR)
  message(FATAL_ERROR "core_sources.cmake: KELVN_SRC_DIR is not set")
endif()
file(GLOB_RECURSE KELVN_CORE_SOURCES CONFIGURE_DEPENDS ${KELVN_SRC_DIR}/*.cpp)
list(FILTER KELVN_CORE_SOURCES EXCLUDE REGEX "^${KELVN_SRC_DIR}/platform/")
file(GLOB KELVN_PC_MODEL_SOURCES CONFIGURE_DEPENDS ${KELVN_SRC_DIR}/platform/*.cpp)
set(KELVN_HOSTED_PC_SOURCES ${KELVN_SRC_DIR}/platform/hosted_pc.cpp
                            ${KELVN_SRC_DIR}/platform/redirected_buffers.cpp)
list(REMOVE_ITEM KELVN_PC_MODEL_SOURCES ${KELVN_HOSTED_PC_SOURCES})
