# Run by cpack after the packages: SHA256SUMS in the build tree, in the form `sha256sum --check`
# reads, over every artifact of this version that is there (the source package only once
# package_source has made it). The package cpack has just made is not copied into the build tree
# until after this script, so its sum is taken where cpack made it. A cross build's own cpack
# leaves it to the main build.
if(KELVN_CPACK_CROSS OR EXISTS ${CPACK_TOPLEVEL_DIRECTORY}/kelvn_release_failed)
  return()
endif()
set(sums "")
foreach(name ${KELVN_CPACK_ARTIFACTS})
  set(path ${KELVN_CPACK_BINARY_DIR}/${name})
  foreach(made ${CPACK_PACKAGE_FILES})
    get_filename_component(made_name ${made} NAME)
    if(made_name STREQUAL name)
      set(path ${made})
    endif()
  endforeach()
  if(EXISTS ${path})
    file(SHA256 ${path} sum)
    string(APPEND sums "${sum}  ${name}\n")
  endif()
endforeach()
file(WRITE ${KELVN_CPACK_BINARY_DIR}/SHA256SUMS "${sums}")
