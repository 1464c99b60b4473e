# Releases: the install rules, the manual page, and what `cmake --build build --target package`
# writes into the build tree:
#   kelvncfg_<version>_<arch>.deb         the Debian package (CPack's DEB generator), and those
#                                         of the ARM builds (arm64, armhf) where they are made,
#   KC<major><minor><patch>.ZIP           the DOS distribution archive, when the DOS build is on,
#   kelvncfg-<version>-windows-x64.zip   the Windows archive, when the Windows build is on,
#   kelvncfg-<version>-linux-armv6.tar.gz the ARMv6 program (Raspberry Pi 1 and Zero), where the
#                                         ARMv6 build is made,
#   SHA256SUMS                            the checksums of every one of them,
# and `--target package_source` the source package kelvncfg-<version>.tar.xz (and SHA256SUMS
# again, with it). A release is made only when it can be made right: the package target fails,
# saying why, when CHANGELOG.md has no entry for the version (and the archives are not made) or
# when a package's dependencies cannot be computed.
# Every text that names the version is generated from the project's version here.
#
# Releases are reproducible: every timestamp comes from SOURCE_DATE_EPOCH, which defaults to the
# time of the source's last commit; build paths are mapped out of the objects; archive members are
# written in a fixed order with fixed times and no extra fields. What depends on other targets
# (the path maps, the Windows archive) runs at the end of the top directory, so that it sees every
# target there, wherever this file is included.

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
# The project's own contact, which the copyright file names whoever packs; and the maintainer,
# whose default is a placeholder that the package target warns about.
set(KELVN_UPSTREAM_CONTACT "kelvncfg developers <kelvncfg@example.org>")
set(KELVN_MAINTAINER_PLACEHOLDER "kelvncfg developers <kelvncfg@example.org>")
set(KELVN_MAINTAINER ${KELVN_MAINTAINER_PLACEHOLDER} CACHE STRING
  "The maintainer named in the Debian package")

# Every release has its entry in CHANGELOG.md ("## <version> (<date>)"). Without one the archives
# are not made, and the Debian package's staging (cmake/release_deb_stage.cmake) fails the
# package target.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md entry REGEX "^## ${PROJECT_VERSION} \\(")
set(KELVN_HAS_CHANGELOG_ENTRY ON)
if(NOT entry)
  set(KELVN_HAS_CHANGELOG_ENTRY OFF)
  message(WARNING "kelvncfg: CHANGELOG.md has no entry for ${PROJECT_VERSION}: the release "
                  "archives are not made, and the package target fails")
endif()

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
# The user's README (how to run it, the options, where the rest is), not the developers' one.
string(LENGTH "kelvncfg ${PROJECT_VERSION}" title_length)
string(REPEAT "=" ${title_length} KELVN_USER_README_UNDERLINE)
configure_file(${KELVN_DOC_SOURCE_DIR}/README.in ${KELVN_DOC_DIR}/README @ONLY)
install(FILES ${KELVN_DOC_DIR}/README ${KELVN_DOC_DIR}/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# --- The DOS and Windows archives ------------------------------------------------------------

set(KELVN_RELEASE_DIR ${PROJECT_BINARY_DIR}/release)
set(KELVN_ZIP_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/release_zip.sh)

# Adds a target `target` (built by default, so that `package`, which builds everything first,
# has it) that writes the zip archive `archive` into the build tree from `members`, a list of
# pairs: the name in the archive, then the file it is made from.
function(kelvn_release_zip target archive)
  if(NOT KELVN_HAS_CHANGELOG_ENTRY)
    return()
  endif()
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
  configure_file(${KELVN_DOC_SOURCE_DIR}/ANSWERS.TXT ${KELVN_DOC_DIR}/ANSWERS.TXT
    @ONLY NEWLINE_STYLE CRLF)
  kelvn_dos_archive_name(KELVN_DOS_ARCHIVE)
  get_target_property(dos_exe kelvncfg_dos KELVN_DOS_EXE)
  # Kept in the cache, so that the release tests can name the archive a configured tree makes.
  set(KELVN_DOS_ARCHIVE ${KELVN_DOS_ARCHIVE} CACHE INTERNAL "The DOS archive's name")
  if(KELVN_ZIP AND KELVN_DOS_ARCHIVE)
    kelvn_release_zip(kelvn_dos_archive ${KELVN_DOS_ARCHIVE}
      ANSWERS.TXT ${KELVN_DOC_DIR}/ANSWERS.TXT
      FILE_ID.DIZ ${KELVN_DOC_DIR}/FILE_ID.DIZ
      LICENSE.TXT ${KELVN_DOC_DIR}/LICENSE.TXT
      KELVNCFG.DOC ${KELVN_DOC_DIR}/KELVNCFG.DOC
      KELVNCFG.EXE ${dos_exe})
    if(TARGET kelvn_dos_archive)
      add_dependencies(kelvn_dos_archive kelvncfg_dos)
    endif()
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
  configure_file(${KELVN_DOC_SOURCE_DIR}/ANSWERS.TXT ${KELVN_DOC_DIR}/ANSWERS.TXT
    @ONLY NEWLINE_STYLE CRLF)
  kelvn_release_zip(kelvn_windows_archive ${KELVN_WINDOWS_ARCHIVE}
    ANSWERS.TXT ${KELVN_DOC_DIR}/ANSWERS.TXT
    LICENSE.TXT ${KELVN_DOC_DIR}/LICENSE.TXT
    README.TXT ${KELVN_DOC_DIR}/README.TXT
    kelvncfg.exe ${PROJECT_BINARY_DIR}/windows/kelvncfg.exe)
  if(TARGET kelvn_windows_archive)
    add_dependencies(kelvn_windows_archive kelvncfg_windows)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kelvn_windows_archive)

# The ARMv6 program (Raspberry Pi 1 and Zero), linked statically, whose systems no Debian package
# fits (Debian's armhf is ARMv7, its armel ARMv5 soft-float): an archive with the program, its
# manual page, the user's README and the licence, to copy into /usr/local as the README says.
set(KELVN_ARMV6_ARCHIVE kelvncfg-${PROJECT_VERSION}-linux-armv6.tar.gz)
if(TARGET kelvncfg_armv6 AND KELVN_HAS_CHANGELOG_ENTRY)
  set(KELVN_DOC_PATH /usr/local/share/doc/kelvncfg)
  configure_file(${KELVN_DOC_DIR}/kelvncfg.1.in ${KELVN_DOC_DIR}/armv6/kelvncfg.1 @ONLY)
  set(script ${PROJECT_SOURCE_DIR}/cmake/release_tarball.sh)
  set(program ${KELVN_CROSS_armv6_DIR}/kelvncfg)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${KELVN_ARMV6_ARCHIVE}
    COMMAND sh ${script} ${KELVN_SOURCE_DATE_EPOCH} ${KELVN_RELEASE_DIR}/armv6
            ${PROJECT_BINARY_DIR}/${KELVN_ARMV6_ARCHIVE} /usr/bin/arm-linux-gnueabi-strip
            ${program} kelvncfg.1 ${KELVN_DOC_DIR}/armv6/kelvncfg.1 README ${KELVN_DOC_DIR}/README
            LICENSE ${PROJECT_SOURCE_DIR}/LICENSE
    DEPENDS ${program} ${script} ${KELVN_DOC_DIR}/armv6/kelvncfg.1 ${KELVN_DOC_DIR}/README
    COMMENT "Writing the release archive ${KELVN_ARMV6_ARCHIVE}"
    VERBATIM)
  add_custom_target(kelvn_armv6_archive ALL DEPENDS ${PROJECT_BINARY_DIR}/${KELVN_ARMV6_ARCHIVE})
  add_dependencies(kelvn_armv6_archive kelvncfg_armv6)
endif()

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
# A native package's dependencies come from dpkg-shlibdeps, which reads the symbols files of the
# installed libraries. A cross build's package is of its target (cmake/linux_cross.cmake sets
# the architecture), whose libraries Debian's cross packages hold with only their shlibs files,
# which ask for the C library the cross package was built from (libc6 >= 2.36), newer than the
# program needs: its dependency is read from the program itself by the repack step, the newest
# GLIBC_ version it asks for.
if(KELVN_CROSS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# The armhf program is ARMv7 code, which stops with SIGILL on the ARMv6 boards (Raspberry Pi 1
# and Zero) whose Raspberry Pi OS is armhf too: the package refuses to install there, and points
# at the ARMv6 archive.
if(KELVN_DEB_ARCHITECTURE STREQUAL "armhf")
  configure_file(${KELVN_DOC_SOURCE_DIR}/armhf.preinst.in ${KELVN_DOC_DIR}/deb/preinst @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${KELVN_DOC_DIR}/deb/preinst)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
# Every artifact of this version, which SHA256SUMS lists where it is made.
set(KELVN_ARTIFACTS kelvncfg_${PROJECT_VERSION}_${KELVN_DEB_ARCHITECTURE}.deb)
foreach(name ${KELVN_CROSS_NAMES})
  if(KELVN_CROSS_${name}_DEB_ARCH)
    list(APPEND KELVN_ARTIFACTS kelvncfg_${PROJECT_VERSION}_${KELVN_CROSS_${name}_DEB_ARCH}.deb)
  endif()
endforeach()
list(APPEND KELVN_ARTIFACTS ${KELVN_DOS_ARCHIVE} ${KELVN_WINDOWS_ARCHIVE} ${KELVN_ARMV6_ARCHIVE}
  kelvncfg-${PROJECT_VERSION}.tar.xz)
# Read by cpack itself: the package's timestamps; the manual page compressed in the staging tree
# as Debian keeps them; the package packed again with modes that do not follow the umask.
configure_file(${PROJECT_SOURCE_DIR}/cmake/release_cpack.cmake.in
  ${PROJECT_BINARY_DIR}/release_cpack.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/release_cpack.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/release_deb_stage.cmake)
# After this build's own package, those of the ARM builds (cmake/linux_cross.cmake), each made
# by that build's cpack and copied here.
# Then SHA256SUMS over every artifact of this version in the build tree.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/release_deb_repack.cmake
  ${PROJECT_SOURCE_DIR}/cmake/release_cross_debs.cmake ${PROJECT_SOURCE_DIR}/cmake/release_sums.cmake)
# The source package (the package_source target): the commit's files as a .tar.xz, made by
# cmake/release_source.cmake, which cpack runs as its External generator.
set(CPACK_SOURCE_GENERATOR External)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/release_source.cmake)
set(CPACK_EXTERNAL_ENABLE_STAGING OFF)
set(CPACK_KELVN_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_KELVN_BINARY_DIR ${PROJECT_BINARY_DIR})
set(CPACK_KELVN_VERSION ${PROJECT_VERSION})
set(CPACK_KELVN_EPOCH ${KELVN_SOURCE_DATE_EPOCH})
include(CPack)
