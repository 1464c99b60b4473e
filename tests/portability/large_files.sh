#!/bin/sh
# The 32-bit objects of the host call no file or time function whose offsets, sizes, inode
# numbers or times are 32 bits wide, and do call the 64-bit forms (open64, and readdir64 or, where
# the host reads directories itself, getdents64, ...).
#   large_files.sh NM OBJECT...
set -eu
nm=$1
shift
called=$("$nm" -u "$@" | awk '{ print $2 }' | sort -u)
narrow="open openat creat readdir getdents stat lstat fstat fstatat lseek ftruncate truncate pread pwrite
mmap fcntl ioctl clock_gettime nanosleep time gettimeofday ppoll select pselect futimens utimensat"
status=0
for name in $narrow; do
  if echo "$called" | grep -qx "$name"; then
    echo "FAIL the 32-bit host calls $name, whose offsets or times are 32 bits wide"
    status=1
  fi
done
wide=$(echo "$called" | grep -E '64($|_time64$)' | tr '\n' ' ')
for name in open64 'readdir64|getdents64'; do
  echo "$called" | grep -qxE "$name" || { echo "FAIL the 32-bit host does not call $name"; status=1; }
done
[ "$status" = 0 ] && echo "ok   the 32-bit host calls $wide"
exit "$status"
