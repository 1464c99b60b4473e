# Run by cpack on the Debian package it has made, before it is copied into the build tree.
# CPack takes the modes of the package's members and of the directories it creates from the
# files it writes, so they follow the umask of whoever packs. The package is therefore unpacked
# and packed again by dpkg-deb with the modes of a Debian package (directories and programs 755,
# other files 644) and root as owner; dpkg-deb takes its times from SOURCE_DATE_EPOCH, which the
# project's CPack configuration sets.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

function(kelvn_repack_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "kelvncfg: ${ARGN} failed")
  endif()
endfunction()

foreach(package ${CPACK_PACKAGE_FILES})
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/repack)
  file(REMOVE_RECURSE ${tree})
  kelvn_repack_step(dpkg-deb --raw-extract ${package} ${tree})
  # A cross build's dependencies come from the target's cross packages, which name the target's
  # libraries with its architecture (libc6:arm64); in a package of that architecture they are
  # plain names (a native build's never carry one).
  if(KELVN_CPACK_DEB_ARCH)
    file(READ ${tree}/DEBIAN/control control)
    string(REPLACE ":${KELVN_CPACK_DEB_ARCH} " " " control "${control}")
    string(REGEX REPLACE ":${KELVN_CPACK_DEB_ARCH}(,|\n)" "\\1" control "${control}")
    file(WRITE ${tree}/DEBIAN/control "${control}")
  endif()
  kelvn_repack_step(chmod -R u=rwX,go=rX ${tree})
  kelvn_repack_step(dpkg-deb --root-owner-group -Zgzip -z9 --build ${tree} ${package})
  file(REMOVE_RECURSE ${tree})
endforeach()
