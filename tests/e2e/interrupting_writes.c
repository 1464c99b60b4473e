/* Loaded before the C library into the program under test: every write to a regular file other
 * than the standard streams fails with EINTR, as on a file system that interrupts its own calls
 * without any signal. */
#define _GNU_SOURCE
#include <errno.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

ssize_t write(int fd, const void *data, size_t size) {
  struct stat st;
  if (fd > 2 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    errno = EINTR;
    return -1;
  }
  return syscall(SYS_write, fd, data, size);
}
