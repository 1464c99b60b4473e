# Run by cpack in the staging tree of the Debian package, before it is packed: Debian keeps
# manual pages compressed. gzip -n leaves out the name and time, so the bytes depend only on the
# page; the file gets the release time like every other member.
set(page ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/man/man1/kelvncfg.1)
if(NOT EXISTS ${page})
  message(FATAL_ERROR "kelvncfg: no manual page at ${page} to compress")
endif()
execute_process(COMMAND gzip -n -9 -f ${page} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "kelvncfg: gzip failed on ${page}")
endif()
execute_process(COMMAND touch -d @${KELVN_CPACK_EPOCH} ${page}.gz)
