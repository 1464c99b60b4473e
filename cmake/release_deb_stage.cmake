# Run by cpack in the staging tree of the Debian package, before it is packed.
#
# Debian keeps manual pages compressed. gzip -n leaves out the name and time, so the bytes depend
# only on the page; the file gets the release time like every other member.
#
# A native package's changelog is usr/share/doc/<package>/changelog.gz in Debian's changelog
# format, newest entry first: it is made from CHANGELOG.md, whose entries are headed
# "## <version> (<yyyy-mm-dd>)" and hold "- " items, indented two spaces where they go on. The
# package's version must have an entry, so that a release cannot go out without one.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
# A failure here or in the repack step leaves this mark, by which the steps after it (the ARM
# packages, SHA256SUMS) know to do nothing: cpack runs them all the same.
set(failed_mark ${CPACK_TOPLEVEL_DIRECTORY}/kelvn_release_failed)
file(REMOVE ${failed_mark})
macro(kelvn_refuse)
  file(WRITE ${failed_mark} "")
  message(FATAL_ERROR ${ARGN})
endmacro()
# The package's dependencies are computed from its program: by dpkg-shlibdeps for a native
# package, from readelf's list of the program's symbol versions for a cross build's
# (cmake/release_deb_repack.cmake). Without the tool CPack would make a package with no
# dependencies at all.
if(KELVN_CPACK_CROSS)
  set(tool readelf)
  set(from "binutils")
else()
  set(tool dpkg-shlibdeps)
  set(from "dpkg-dev")
endif()
find_program(kelvn_depends_tool ${tool})
if(NOT kelvn_depends_tool)
  kelvn_refuse("kelvncfg: ${tool} is missing (Debian's ${from}), so the package's "
    "dependencies cannot be computed; no package is made")
endif()
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(page ${root}/share/man/man1/kelvncfg.1)
if(NOT EXISTS ${page})
  message(FATAL_ERROR "kelvncfg: no manual page at ${page} to compress")
endif()

# Debian's changelog from CHANGELOG.md.
file(STRINGS ${KELVN_CPACK_CHANGELOG} lines ENCODING UTF-8)
set(changelog "")
set(entry "")
set(found_version OFF)
# Ends the entry under way, with its trailer line.
macro(kelvn_end_entry)
  if(entry)
    string(APPEND changelog "${entry}\n -- ${KELVN_CPACK_MAINTAINER}  ${entry_date}\n\n")
    set(entry "")
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9][0-9.]*) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
    kelvn_end_entry()
    set(entry_version ${CMAKE_MATCH_1})
    execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_2} 00:00:00"
      OUTPUT_VARIABLE entry_date OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "kelvncfg: CHANGELOG.md: no date in \"${line}\"")
    endif()
    if(entry_version STREQUAL KELVN_CPACK_VERSION)
      set(found_version ON)
    endif()
    set(entry "kelvncfg (${entry_version}) unstable; urgency=medium\n\n")
  elseif(entry AND line MATCHES "^- (.*)$")
    string(APPEND entry "  * ${CMAKE_MATCH_1}\n")
  elseif(entry AND line MATCHES "^  (.*)$")
    string(APPEND entry "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
kelvn_end_entry()
if(NOT found_version)
  kelvn_refuse("kelvncfg: CHANGELOG.md has no entry for ${KELVN_CPACK_VERSION}")
endif()
string(STRIP "${changelog}" changelog)
set(doc ${root}/share/doc/kelvncfg)
file(WRITE ${doc}/changelog "${changelog}\n")

foreach(file ${page} ${doc}/changelog)
  execute_process(COMMAND gzip -n -9 -f ${file} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "kelvncfg: gzip failed on ${file}")
  endif()
  execute_process(COMMAND touch -d @${KELVN_CPACK_EPOCH} ${file}.gz)
endforeach()
