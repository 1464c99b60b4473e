# Run by cpack for `--target package_source` (its External generator): writes the source package
# kelvncfg-<version>.tar.xz into the build tree from the files of the commit, never from whatever
# else lies in the tree.
#
# In a git checkout the files are the commit's, and the tree must be clean (no change, no file
# git does not know, ignored build trees aside), so that the package is what the commit holds. An
# unpacked source package has no repository: its files are those its own MANIFEST lists, which
# every source package carries, so that a source package made from it is the same bytes. Members
# are sorted, owned by root, with the release time and the modes of a checkout.
set(src ${CPACK_KELVN_SOURCE_DIR})
set(name kelvncfg-${CPACK_KELVN_VERSION})
set(stage ${CPACK_KELVN_BINARY_DIR}/release/source)
set(archive ${CPACK_KELVN_BINARY_DIR}/${name}.tar.xz)
# A refused package leaves none from before.
file(REMOVE ${archive})

execute_process(COMMAND git rev-parse --show-toplevel WORKING_DIRECTORY ${src}
  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result ERROR_QUIET)
file(REAL_PATH ${src} src_real)
if(result EQUAL 0 AND top STREQUAL src_real)
  execute_process(COMMAND git status --porcelain --untracked-files=all WORKING_DIRECTORY ${src}
    OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(changes)
    message(FATAL_ERROR "kelvncfg: the source package is made only from a clean checkout of a "
      "commit, and ${src} has changes or files git does not know:\n${changes}\n"
      "Commit or remove them (git stash --include-untracked keeps them), then make it again.")
  endif()
  execute_process(COMMAND git ls-files WORKING_DIRECTORY ${src} OUTPUT_VARIABLE files)
  string(REPLACE "\n" ";" files "${files}")
elseif(EXISTS ${src}/MANIFEST)
  file(STRINGS ${src}/MANIFEST files)
  list(REMOVE_ITEM files MANIFEST)
else()
  message(FATAL_ERROR "kelvncfg: ${src} is neither a git checkout nor an unpacked source "
    "package (it has no MANIFEST): there is no list of the files a source package holds")
endif()
list(REMOVE_ITEM files "")
foreach(file ${files})
  if(NOT EXISTS ${src}/${file})
    message(FATAL_ERROR "kelvncfg: ${src} lacks ${file}, which its list of sources names")
  endif()
endforeach()

list(APPEND files MANIFEST)
list(SORT files)
list(JOIN files "\n" manifest)
file(REMOVE_RECURSE ${stage})
file(WRITE ${stage}/MANIFEST "${manifest}\n")
list(REMOVE_ITEM files MANIFEST)
list(JOIN files "\n" listed)
file(WRITE ${stage}/files "${listed}\n")
execute_process(
  COMMAND tar --create --file=- --format=gnu --sort=name --mtime=@${CPACK_KELVN_EPOCH}
          --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX --transform=s,^,${name}/,
          -C ${src} --verbatim-files-from --files-from=${stage}/files -C ${stage} MANIFEST
  COMMAND xz -9 --threads=1 --stdout
  OUTPUT_FILE ${archive} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${archive})
  message(FATAL_ERROR "kelvncfg: tar or xz failed on the source package ${archive}")
endif()
message(STATUS "kelvncfg: the source package ${archive}")
