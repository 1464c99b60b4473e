# Releases: the install rules, the manual page, and what `cmake --build build --target package`
# writes into the build tree:
#   kelvncfg_<version>_<arch>.deb         the Debian package (CPack's DEB generator), and those
#                                         of the ARM builds (arm64, armhf) where they are made,
#   KC<major><minor><patch>.ZIP           the DOS distribution archive, when the DOS build is on,
#   kelvncfg-<version>-windows-x64.zip   the Windows archive, when the Windows build is on,
# and `--target package_source` the source package kelvncfg-<version>.tar.xz.
# Every text that names the version is generated from the project's version here.
#
# Releases are reproducible: every timestamp comes from SOURCE_DATE_EPOCH, which defaults to the
# time of the source's last commit; build paths are mapped out of the objects; archive members are
# written in a fixed order with fixed times and no extra fields. What depends on other targets
# (the path maps, the Windows archive) runs at the end of the top directory, so that it sees every
# target there, wherever this file is included.

# The release time: the caller's SOURCE_DATE_EPOCH, else the commit's time, else (a source tree
# without git, such as an unpacked tarball) the time of this tree's top CMakeLists.txt.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(KELVN_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE KELVN_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_result ERROR_QUIET)
  if(NOT git_result EQUAL 0 OR NOT KELVN_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt KELVN_SOURCE_DATE_EPOCH "%s" UTC)
  endif()
  # A new commit changes the time: configure again after one.
  execute_process(COMMAND git rev-parse --absolute-git-dir
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(git_dir AND EXISTS ${git_dir}/logs/HEAD)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/logs/HEAD)
  endif()
endif()
# string(TIMESTAMP) reads the same variable, so the dates in the texts are the commit's too.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${KELVN_SOURCE_DATE_EPOCH})
string(TIMESTAMP KELVN_RELEASE_DATE "%Y-%m-%d" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")

# Build paths stay out of the objects (debug information, hence also the build id that the
# stripped binary keeps), so that two trees in different places link the same bytes. Both trees
# become ".", which leaves every source named relative to the source tree: a debugger started
# there finds them.
function(kelvn_map_build_paths)
  get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      # The later map wins, so the build tree (often inside the source tree) comes second.
      target_compile_options(${target} PRIVATE
        -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
        -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
    endif()
    # A link that compiles (link-time optimisation) writes debug information too.
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE
        -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
        -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
    endif()
  endforeach()
endfunction()
# Deferred to the end of the top directory, so that targets added after this file get it too.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kelvn_map_build_paths)

# --- The texts -------------------------------------------------------------------------------

include(GNUInstallDirs)
set(KELVN_DOC_SOURCE_DIR ${PROJECT_SOURCE_DIR}/doc)
set(KELVN_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
set(KELVN_MAINTAINER "kelvncfg developers <kelvncfg@example.org>" CACHE STRING
  "The maintainer named in the Debian package")

# The manual page names the installed documentation, whose place is known only when it is
# installed (cmake --install --prefix, or the package's /usr): the build tree's page names the
# configured prefix, and the install configures the page again from a copy that still holds
# @KELVN_DOC_PATH@.
set(KELVN_DOC_PATH @KELVN_DOC_PATH@)
configure_file(${KELVN_DOC_SOURCE_DIR}/kelvncfg.1.in ${KELVN_DOC_DIR}/kelvncfg.1.in @ONLY)
set(KELVN_DOC_PATH ${CMAKE_INSTALL_FULL_DOCDIR})
configure_file(${KELVN_DOC_DIR}/kelvncfg.1.in ${KELVN_DOC_DIR}/kelvncfg.1 @ONLY)

# The licence: LICENSE as DOS text for the archives, and as the machine-readable copyright file
# of Debian's format (its licence paragraph is the text after the copyright line, each line
# indented, each empty line a lone dot).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE KELVN_LICENSE)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${KELVN_DOC_DIR}/LICENSE.TXT @ONLY NEWLINE_STYLE CRLF)
string(FIND "${KELVN_LICENSE}" "Permission is hereby granted" terms_start)
if(terms_start LESS 0)
  message(FATAL_ERROR "kelvncfg: LICENSE does not hold the MIT licence's terms")
endif()
string(SUBSTRING "${KELVN_LICENSE}" ${terms_start} -1 terms)
string(STRIP "${terms}" terms)
string(REPLACE "\n" "\n " terms " ${terms}")
string(REPLACE "\n \n" "\n .\n" KELVN_LICENSE_TERMS "${terms}")
configure_file(${KELVN_DOC_SOURCE_DIR}/copyright.in ${KELVN_DOC_DIR}/copyright @ONLY)

# --- Install rules ---------------------------------------------------------------------------

install(TARGETS kelvncfg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(CODE "
  if(IS_ABSOLUTE \"${CMAKE_INSTALL_DOCDIR}\")
    set(KELVN_DOC_PATH \"${CMAKE_INSTALL_DOCDIR}\")
  else()
    set(KELVN_DOC_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
  endif()
  configure_file(\"${KELVN_DOC_DIR}/kelvncfg.1.in\" \"${KELVN_DOC_DIR}/install/kelvncfg.1\" @ONLY)
")
install(FILES ${KELVN_DOC_DIR}/install/kelvncfg.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${KELVN_DOC_DIR}/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# --- The DOS and Windows archives ------------------------------------------------------------

set(KELVN_RELEASE_DIR ${PROJECT_BINARY_DIR}/release)
set(KELVN_ZIP_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/release_zip.sh)

# Adds a target `target` (built by default, so that `package`, which builds everything first,
# has it) that writes the zip archive `archive` into the build tree from `members`, a list of
# pairs: the name in the archive, then the file it is made from.
function(kelvn_release_zip target archive)
  set(stage ${KELVN_RELEASE_DIR}/${target})
  set(files)
  set(pairs)
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name file)
    list(APPEND files ${file})
    list(APPEND pairs ${name} ${file})
  endwhile()
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${archive}
    COMMAND sh ${KELVN_ZIP_SCRIPT} ${KELVN_SOURCE_DATE_EPOCH} ${stage}
            ${PROJECT_BINARY_DIR}/${archive} ${pairs}
    DEPENDS ${files} ${KELVN_ZIP_SCRIPT}
    COMMENT "Writing the release archive ${archive}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${PROJECT_BINARY_DIR}/${archive})
endfunction()

# The DOS archive's name: KC, then the major, minor and patch version as two base-36 digits each
# (0-9, then A-Z), so that every release has a name of its own that keeps to DOS's eight
# characters, for every part up to 1295: 1.0.0 is KC010000.ZIP, 1.10.0 KC010A00.ZIP. A part
# beyond that has no such name; the build goes on without the DOS archive and says so.
function(kelvn_dos_archive_name out)
  set(digits 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ)
  set(name KC)
  foreach(part MAJOR MINOR PATCH)
    set(value "${PROJECT_VERSION_${part}}")
    if(value STREQUAL "")
      set(value 0)  # a version such as 1.0 has no patch part
    endif()
    if(value GREATER 1295)
      message(WARNING "kelvncfg: version ${PROJECT_VERSION} has a part above 1295, which the "
                      "DOS archive's 8.3 name cannot hold; the DOS archive is not made")
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    math(EXPR high "${value} / 36")
    math(EXPR low "${value} % 36")
    string(SUBSTRING ${digits} ${high} 1 high)
    string(SUBSTRING ${digits} ${low} 1 low)
    string(APPEND name ${high}${low})
  endforeach()
  set(${out} ${name}.ZIP PARENT_SCOPE)
endfunction()

find_program(KELVN_ZIP zip)
if(TARGET kelvncfg_dos)
  configure_file(${KELVN_DOC_SOURCE_DIR}/FILE_ID.DIZ.in ${KELVN_DOC_DIR}/FILE_ID.DIZ
    @ONLY NEWLINE_STYLE CRLF)
  configure_file(${KELVN_DOC_SOURCE_DIR}/KELVNCFG.DOC.in ${KELVN_DOC_DIR}/KELVNCFG.DOC
    @ONLY NEWLINE_STYLE CRLF)
  kelvn_dos_archive_name(KELVN_DOS_ARCHIVE)
  get_target_property(dos_exe kelvncfg_dos KELVN_DOS_EXE)
  # Kept in the cache, so that the release tests can name the archive a configured tree makes.
  set(KELVN_DOS_ARCHIVE ${KELVN_DOS_ARCHIVE} CACHE INTERNAL "The DOS archive's name")
  if(KELVN_ZIP AND KELVN_DOS_ARCHIVE)
    kelvn_release_zip(kelvn_dos_archive ${KELVN_DOS_ARCHIVE}
      FILE_ID.DIZ ${KELVN_DOC_DIR}/FILE_ID.DIZ
      LICENSE.TXT ${KELVN_DOC_DIR}/LICENSE.TXT
      KELVNCFG.DOC ${KELVN_DOC_DIR}/KELVNCFG.DOC
      KELVNCFG.EXE ${dos_exe})
    add_dependencies(kelvn_dos_archive kelvncfg_dos)
  endif()
endif()

# The Windows build writes windows/kelvncfg.exe; its archive is made only where that build is.
set(KELVN_WINDOWS_ARCHIVE kelvncfg-${PROJECT_VERSION}-windows-x64.zip)
function(kelvn_windows_archive)
  if(NOT TARGET kelvncfg_windows OR NOT KELVN_ZIP)
    return()
  endif()
  # The title's underline is as long as the title, whatever the version's length.
  set(KELVN_README_TITLE "kelvncfg ${PROJECT_VERSION} for Windows (x64)")
  string(LENGTH "${KELVN_README_TITLE}" title_length)
  string(REPEAT "=" ${title_length} KELVN_README_UNDERLINE)
  configure_file(${KELVN_DOC_SOURCE_DIR}/windows-readme.txt.in ${KELVN_DOC_DIR}/README.TXT
    @ONLY NEWLINE_STYLE CRLF)
  kelvn_release_zip(kelvn_windows_archive ${KELVN_WINDOWS_ARCHIVE}
    LICENSE.TXT ${KELVN_DOC_DIR}/LICENSE.TXT
    README.TXT ${KELVN_DOC_DIR}/README.TXT
    kelvncfg.exe ${PROJECT_BINARY_DIR}/windows/kelvncfg.exe)
  add_dependencies(kelvn_windows_archive kelvncfg_windows)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kelvn_windows_archive)

if(NOT KELVN_ZIP)
  message(STATUS "kelvncfg: zip missing; the DOS and Windows archives are not made")
endif()

# --- The Debian package ----------------------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvncfg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KELVN_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set-up utility of the Kelvane door game for BBSes")
# The long description: CPack puts the summary above it and indents every line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"kelvncfg asks a bulletin-board system's operator for the board's name, the
SysOp's name, the door's directory and the drop file the board writes
(DOOR.SYS or DORINFO1.DEF), and writes the door's settings file KELVN.CFG
and its DOS batch file KELVN.BAT into the current directory.

It runs on a terminal with the PC's 80x25 text screen and editing keys, or
with its replies on redirected standard input.")
# The architecture the build's compiler makes programs for, as dpkg names it.
find_program(KELVN_DPKG dpkg)
if(KELVN_DPKG AND NOT DEFINED KELVN_DEB_ARCHITECTURE)
  execute_process(COMMAND ${KELVN_DPKG} --print-architecture
    OUTPUT_VARIABLE architecture OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT architecture)
  set(architecture amd64)
endif()
set(KELVN_DEB_ARCHITECTURE ${architecture} CACHE STRING "The Debian package's architecture")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KELVN_DEB_ARCHITECTURE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(KELVN_CROSS)
  # A cross build's package is of its target (cmake/linux_cross.cmake sets the architecture).
  # dpkg-shlibdeps finds the target's libraries in Debian's cross packages, whose shlibs files
  # name the target's own packages (libc6:arm64); the repack step drops the architecture, which
  # is the package's own.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /usr/${CMAKE_CXX_COMPILER_TARGET}/lib)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
# Read by cpack itself: the package's timestamps; the manual page compressed in the staging tree
# as Debian keeps them; the package packed again with modes that do not follow the umask.
configure_file(${PROJECT_SOURCE_DIR}/cmake/release_cpack.cmake.in
  ${PROJECT_BINARY_DIR}/release_cpack.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/release_cpack.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/release_deb_stage.cmake)
# After this build's own package, those of the ARM builds (cmake/linux_cross.cmake), each made
# by that build's cpack and copied here.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/release_deb_repack.cmake
  ${PROJECT_SOURCE_DIR}/cmake/release_cross_debs.cmake)
# The source package (the package_source target): the tracked tree as a .tar.xz, without the
# repository, build trees (in the source tree or elsewhere) and Python's caches.
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME kelvncfg-${PROJECT_VERSION})
# CPack writes these into its source configuration as they stand, so every backslash is doubled.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build[^/]*/" "/__pycache__/")
file(RELATIVE_PATH binary_in_source ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
if(binary_in_source AND NOT binary_in_source MATCHES "^\\.\\./")
  string(REPLACE "." "\\\\." binary_in_source ${binary_in_source})
  list(APPEND CPACK_SOURCE_IGNORE_FILES "/${binary_in_source}/")
endif()
include(CPack)
