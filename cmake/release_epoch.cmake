# The release time, which every timestamp of a release takes: the caller's SOURCE_DATE_EPOCH,
# else the commit's time, else (a source tree without git, such as an unpacked tarball) the time
# of this tree's top CMakeLists.txt. Read before the sub-builds are added, which are handed the
# value (KELVN_RELEASE_EPOCH), so that every package and page of one build has the same time
# however the sub-build is configured.
set(KELVN_RELEASE_EPOCH "" CACHE STRING "The release time a main build hands its sub-builds")
mark_as_advanced(KELVN_RELEASE_EPOCH)
if(KELVN_RELEASE_EPOCH MATCHES "^[0-9]+$")
  set(KELVN_SOURCE_DATE_EPOCH ${KELVN_RELEASE_EPOCH})
elseif(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(KELVN_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  set(KELVN_SOURCE_DATE_EPOCH "")
  # Only this tree's own repository counts: a tarball unpacked inside another checkout has none.
  execute_process(COMMAND git rev-parse --show-toplevel --absolute-git-dir
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE git_dirs OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE git_result
    ERROR_QUIET)
  string(REPLACE "\n" ";" git_dirs "${git_dirs}")
  list(LENGTH git_dirs git_dir_count)
  if(git_result EQUAL 0 AND git_dir_count EQUAL 2)
    list(GET git_dirs 0 git_top)
    list(GET git_dirs 1 git_dir)
    file(REAL_PATH ${PROJECT_SOURCE_DIR} source_real)
    if(git_top STREQUAL source_real)
      execute_process(COMMAND git log -1 --format=%ct
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE KELVN_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      # A new commit changes the time: configure again after one.
      if(EXISTS ${git_dir}/logs/HEAD)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/logs/HEAD)
      endif()
    endif()
  endif()
  if(NOT KELVN_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt KELVN_SOURCE_DATE_EPOCH "%s" UTC)
  endif()
endif()
