# Run by cpack on the Debian package it has made, before it is copied into the build tree.
# CPack takes the modes of the package's members and of the directories it creates from the
# files it writes, so they follow the umask of whoever packs. The package is therefore unpacked
# and packed again by dpkg-deb with the modes of a Debian package (directories and programs 755,
# other files 644) and root as owner; dpkg-deb takes its times from SOURCE_DATE_EPOCH, which the
# project's CPack configuration sets.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
foreach(package ${CPACK_PACKAGE_FILES})
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/repack)
  file(REMOVE_RECURSE ${tree})
  foreach(step
      "dpkg-deb;--raw-extract;${package};${tree}"
      "chmod;-R;u=rwX,go=rX;${tree}"
      "dpkg-deb;--root-owner-group;-Zgzip;-z9;--build;${tree};${package}")
    execute_process(COMMAND ${step} RESULT_VARIABLE result OUTPUT_QUIET)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "kelvncfg: ${step} failed")
    endif()
  endforeach()
  file(REMOVE_RECURSE ${tree})
endforeach()
