# Run by cpack after the main build's Debian package: each ARM build (cmake/linux_cross.cmake)
# makes its own package with its own cpack, whose configuration names its architecture and its
# target's libraries, and the package is copied into the main build tree beside the amd64 one.
# The ARM programs are already built: `package` builds everything first.
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR EXISTS ${CPACK_TOPLEVEL_DIRECTORY}/kelvn_release_failed)
  return()
endif()
foreach(dir ${KELVN_CPACK_CROSS_BUILDS})
  file(GLOB stale ${dir}/*.deb)
  if(stale)
    file(REMOVE ${stale})
  endif()
  execute_process(COMMAND ${KELVN_CPACK_COMMAND} --config ${dir}/CPackConfig.cmake
    WORKING_DIRECTORY ${dir} RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
  file(GLOB packages ${dir}/*.deb)
  if(NOT result EQUAL 0 OR NOT packages)
    message(FATAL_ERROR "kelvncfg: the package of ${dir} failed:\n${log}")
  endif()
  file(COPY ${packages} DESTINATION ${KELVN_CPACK_BINARY_DIR})
endforeach()
