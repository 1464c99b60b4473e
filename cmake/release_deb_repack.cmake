# Run by cpack on the Debian package it has made, before it is copied into the build tree.
# CPack takes the modes of the package's members and of the directories it creates from the
# files it writes, so they follow the umask of whoever packs. The package is therefore unpacked
# and packed again by dpkg-deb with the modes of a Debian package (directories and programs 755,
# other files 644) and root as owner; dpkg-deb takes its times from SOURCE_DATE_EPOCH, which the
# project's CPack configuration sets.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
# A refused package is removed, so that cpack has none to copy, and the mark left for the steps
# after this one (see cmake/release_deb_stage.cmake).
set(failed_mark ${CPACK_TOPLEVEL_DIRECTORY}/kelvn_release_failed)
macro(kelvn_refuse)
  file(REMOVE ${CPACK_PACKAGE_FILES})
  file(WRITE ${failed_mark} "")
  message(FATAL_ERROR ${ARGN})
endmacro()

function(kelvn_repack_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    kelvn_refuse("kelvncfg: ${ARGN} failed")
  endif()
endfunction()

# A cross build's program needs only the C library (the loader is part of it): its dependency is
# the newest GLIBC_ symbol version the program asks for, which every libc6 of that version or
# later provides. Anything else it loads is a failure, not a dependency left out.
function(kelvn_cross_depends program out)
  execute_process(COMMAND readelf --dynamic --version-info ${program}
    OUTPUT_VARIABLE info RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    kelvn_refuse("kelvncfg: readelf cannot read ${program}")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" needed "${info}")
  foreach(entry ${needed})
    if(NOT entry MATCHES "\\[(libc\\.so\\.6|ld-linux[-a-z0-9_.]*\\.so\\.[0-9]+)\\]$")
      kelvn_refuse("kelvncfg: ${program} needs a library other than the C library: "
        "${entry}; its dependencies cannot be computed")
    endif()
  endforeach()
  string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+(\\.[0-9]+)?" versions "${info}")
  set(newest "")
  foreach(version ${versions})
    string(REPLACE "GLIBC_" "" version ${version})
    if(newest STREQUAL "" OR version VERSION_GREATER newest)
      set(newest ${version})
    endif()
  endforeach()
  if(newest STREQUAL "")
    kelvn_refuse("kelvncfg: ${program} asks for no C library version; its dependencies "
      "cannot be computed")
  endif()
  set(${out} "libc6 (>= ${newest})" PARENT_SCOPE)
endfunction()

foreach(package ${CPACK_PACKAGE_FILES})
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/repack)
  file(REMOVE_RECURSE ${tree})
  kelvn_repack_step(dpkg-deb --raw-extract ${package} ${tree})
  file(READ ${tree}/DEBIAN/control control)
  if(KELVN_CPACK_CROSS)
    kelvn_cross_depends(${tree}/usr/bin/kelvncfg depends)
    string(REPLACE "Description:" "Depends: ${depends}\nDescription:" control "${control}")
    file(WRITE ${tree}/DEBIAN/control "${control}")
  endif()
  if(NOT control MATCHES "\nDepends: [^\n]")
    kelvn_refuse("kelvncfg: ${package} came out without its dependencies (was "
      "dpkg-shlibdeps able to read the program?); no package is made")
  endif()
  kelvn_repack_step(chmod -R u=rwX,go=rX ${tree})
  kelvn_repack_step(dpkg-deb --root-owner-group -Zgzip -z9 --build ${tree} ${package})
  file(REMOVE_RECURSE ${tree})
endforeach()
