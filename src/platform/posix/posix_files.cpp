// The DOS file services on a POSIX host: DOS paths looked up without regard to case under the
// start directory, errno values turned into DOS errors and critical errors, and a lock that
// keeps a second run off a file this one has open.
#include "platform/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace kelvn::posix {

namespace {

// The critical-error codes that the host can give.
constexpr std::uint8_t crit_write_protect = critical_code::write_protect;
constexpr std::uint8_t crit_not_ready = critical_code::not_ready;
constexpr std::uint8_t crit_general_failure = critical_code::general_failure;

// How DOS would report a host failure: as an error code, or through the critical-error handler.
struct Failure {
  int error_number;
  DosError error;
  DosError extended;  // what the extended error then reports
  bool critical;
  std::uint8_t code;  // the critical-error code, when critical
};

constexpr Failure failures[] = {
    // A name that is not there; lookups of a directory part turn it into path not found.
    {ENOENT, DosError::file_not_found, DosError::file_not_found, false, 0},
    // A directory part that is a file, or a path the host cannot take.
    {ENOTDIR, DosError::path_not_found, DosError::path_not_found, false, 0},
    {ENAMETOOLONG, DosError::path_not_found, DosError::path_not_found, false, 0},
    {ELOOP, DosError::path_not_found, DosError::path_not_found, false, 0},
    // Permissions, and a directory where a file was meant: access denied, as for a read-only file.
    {EACCES, DosError::access_denied, DosError::access_denied, false, 0},
    {EPERM, DosError::access_denied, DosError::access_denied, false, 0},
    {EISDIR, DosError::access_denied, DosError::access_denied, false, 0},
    {EEXIST, DosError::access_denied, DosError::access_denied, false, 0},
    // Another program holds the file: a sharing violation.
    {ETXTBSY, DosError::access_denied, DosError::sharing_violation, false, 0},
    {EWOULDBLOCK, DosError::access_denied, DosError::sharing_violation, false, 0},
    // No descriptor left: no free handle.
    {EMFILE, DosError::too_many_open_files, DosError::too_many_open_files, false, 0},
    {ENFILE, DosError::too_many_open_files, DosError::too_many_open_files, false, 0},
    // No room for a new file (a write makes a short count of these instead).
    {ENOSPC, DosError::access_denied, DosError::cannot_make_directory_entry, false, 0},
    {EDQUOT, DosError::access_denied, DosError::cannot_make_directory_entry, false, 0},
    {EFBIG, DosError::access_denied, DosError::cannot_make_directory_entry, false, 0},
    {ENOMEM, DosError::not_enough_memory, DosError::not_enough_memory, false, 0},
    {EBADF, DosError::invalid_handle, DosError::invalid_handle, false, 0},
    // A read-only file system is a write-protected disk.
    {EROFS, DosError::fail_on_int24, DosError::write_protect, true, crit_write_protect},
    // A failing device is a disk fault; a device that went away is a drive that is not ready.
    {EIO, DosError::fail_on_int24, DosError::general_failure, true, crit_general_failure},
    {ENXIO, DosError::fail_on_int24, DosError::drive_not_ready, true, crit_not_ready},
    {ENODEV, DosError::fail_on_int24, DosError::drive_not_ready, true, crit_not_ready},
};

// Anything the table lacks is refused access, which the program reports as an access error.
constexpr Failure other_failure = {0, DosError::access_denied, DosError::access_denied, false, 0};

const Failure& failure_for(int error_number) {
  for (const Failure& f : failures)
    if (f.error_number == error_number) return f;
  return other_failure;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

// The entry of directory `dir_fd` that matches `name` without regard to case, into `out`; the
// exact spelling wins, then the lowest in byte order, so the choice never depends on the
// directory's order. False when there is none.
bool find_entry(int dir_fd, const char* name, char (&out)[NAME_MAX + 1]) {
  const int fd = ::dup(dir_fd);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  ::rewinddir(dir);
  bool found = false;
  while (const dirent* e = ::readdir(dir)) {
    if (!same_ignoring_case(e->d_name, name)) continue;
    if (std::strcmp(e->d_name, name) == 0) {
      std::strcpy(out, e->d_name);
      found = true;
      break;
    }
    if (!found || std::strcmp(e->d_name, out) < 0) std::strcpy(out, e->d_name);
    found = true;
  }
  ::closedir(dir);
  return found;
}

}  // namespace

// A DOS path taken apart: the directory that holds the last component, and its host name.
struct PosixFiles::Lookup {
  int dir_fd = -1;
  char leaf[NAME_MAX + 1] = {};
  bool leaf_exists = false;
  ~Lookup() {
    if (dir_fd >= 0) ::close(dir_fd);
  }
};

namespace {

// Splits off the next component of `p` (after any separators) into `out`; false at the end or
// for a component too long for the host.
bool next_component(const char*& p, char (&out)[NAME_MAX + 1], bool& too_long) {
  while (is_separator(*p)) ++p;
  if (*p == 0) return false;
  std::size_t n = 0;
  too_long = false;
  for (; *p != 0 && !is_separator(*p); ++p) {
    if (n < NAME_MAX) out[n++] = *p;
    else too_long = true;
  }
  out[n] = 0;
  return true;
}

bool is_last(const char* p) {
  while (is_separator(*p)) ++p;
  return *p == 0;
}

}  // namespace

PosixFiles::PosixFiles(const char* root) {
  root_fd_ = ::open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

PosixFiles::~PosixFiles() {
  for (Slot& s : slots_)
    if (s.fd >= 0) ::close(s.fd);
  if (root_fd_ >= 0) ::close(root_fd_);
}

bool PosixFiles::owns(Handle h) const {
  return h >= first_handle && h < max_handles && slots_[h].fd >= 0;
}

PosixFiles::Slot* PosixFiles::slot(Handle h) { return owns(h) ? &slots_[h] : nullptr; }

int PosixFiles::free_slot() const {
  for (int h = first_handle; h < max_handles; ++h)
    if (slots_[h].fd < 0) return h;
  return -1;
}

DosError PosixFiles::refuse(DosError error, DosError extended) {
  last_extended_ = code_of(extended);
  return error;
}

// DOS calls int 24h during the call; the handler normally never comes back. When it does
// (ignore from a nested case) the call still fails: nothing was done.
DosError PosixFiles::critical(std::uint8_t code, DosError extended) {
  last_extended_ = code_of(extended);
  if (sink_ != nullptr) (void)sink_->critical_error(CriticalError{code, true, 0});
  return DosError::fail_on_int24;
}

DosError PosixFiles::fail(int error_number) {
  const Failure& f = failure_for(error_number);
  if (f.critical) return critical(f.code, f.extended);
  return refuse(f.error, f.extended);
}

Result<Handle> PosixFiles::open(const char* path, std::uint8_t access) {
  return open_host(path, access, false, 0);
}

Result<Handle> PosixFiles::create(const char* path, std::uint16_t attributes) {
  return open_host(path, 1, true, attributes);
}

// Open and create share the walk down the path, the DOS rules on what may be written, and the
// lock. Every descriptor of the call is closed before a critical error is delivered, since the
// handler does not come back.
Result<Handle> PosixFiles::open_host(const char* path, std::uint8_t access, bool create,
                                     std::uint16_t attributes) {
  const int mode_bits = access & 3;
  if (mode_bits == 3) return refuse(DosError::invalid_function, DosError::invalid_access);
  const bool writing = mode_bits != 0;
  if (root_fd_ < 0) return critical(crit_not_ready, DosError::drive_not_ready);
  if (!((path[0] == 'C' || path[0] == 'c') && path[1] == ':'))
    return refuse(DosError::path_not_found, DosError::invalid_drive);
  const int h = free_slot();
  if (h < 0) return refuse(DosError::too_many_open_files, DosError::too_many_open_files);

  Lookup look;
  look.dir_fd = ::dup(root_fd_);
  if (look.dir_fd < 0) return fail(errno);
  const char* p = path + 2;
  char component[NAME_MAX + 1] = {};
  bool too_long = false;
  bool any = false;
  while (next_component(p, component, too_long)) {
    any = true;
    // Resolution has removed dot components; one left here would lead out of drive C:.
    const bool dots = std::strcmp(component, ".") == 0 || std::strcmp(component, "..") == 0;
    if (too_long || dots) return refuse(DosError::path_not_found, DosError::path_not_found);
    if (is_last(p)) break;
    char entry[NAME_MAX + 1] = {};
    if (!find_entry(look.dir_fd, component, entry))
      return refuse(DosError::path_not_found, DosError::path_not_found);
    const int next = ::openat(look.dir_fd, entry, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) {
      const int e = errno;
      if (e == ENOENT || e == ENOTDIR) return refuse(DosError::path_not_found, DosError::path_not_found);
      ::close(look.dir_fd);
      look.dir_fd = -1;
      return fail(e);
    }
    ::close(look.dir_fd);
    look.dir_fd = next;
  }
  // The root itself, or a path ending in a separator, names a directory.
  if (!any) return refuse(DosError::access_denied, DosError::access_denied);
  look.leaf_exists = find_entry(look.dir_fd, component, look.leaf);
  if (!look.leaf_exists) std::strcpy(look.leaf, component);
  if (!look.leaf_exists && !create) return refuse(DosError::file_not_found, DosError::file_not_found);

  Slot s;
  int fd = -1;
  bool made = false;
  if (create && !look.leaf_exists) {
    const mode_t mode = (attributes & 1) != 0 ? 0444 : 0666;
    fd = ::openat(look.dir_fd, look.leaf, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    made = fd >= 0;
    if (fd < 0 && errno != EEXIST) {
      const int e = errno;
      ::close(look.dir_fd);
      look.dir_fd = -1;
      return fail(e);
    }
  }
  if (fd < 0) {
    const int flags = mode_bits == 1 ? O_WRONLY : mode_bits == 2 ? O_RDWR : O_RDONLY;
    fd = ::openat(look.dir_fd, look.leaf, flags | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == EROFS && writing && !create) {
      // DOS opens a file on a write-protected disk without writing; the first write fails.
      fd = ::openat(look.dir_fd, look.leaf, O_RDONLY | O_CLOEXEC | O_NOCTTY);
      s.write_protected = fd >= 0;
    }
  }
  const int open_error = errno;
  ::close(look.dir_fd);
  look.dir_fd = -1;
  if (fd < 0) return fail(open_error);

  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return fail(e);
  }
  // A directory cannot be opened as a file, and a file without write bits is read-only.
  const bool read_only = S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0 && !made;
  if (S_ISDIR(st.st_mode) || (writing && read_only)) {
    ::close(fd);
    return refuse(DosError::access_denied, DosError::access_denied);
  }
  // Compatibility mode between programs: one holder at a time. A file system without locks
  // leaves the file unguarded rather than unusable.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    return refuse(DosError::access_denied, DosError::sharing_violation);
  }
  if (create && !made && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    const int e = errno;
    ::close(fd);
    return fail(e);
  }
  s.fd = fd;
  slots_[h] = s;
  return static_cast<Handle>(h);
}

Result<Unit> PosixFiles::close(Handle h) {
  Slot* s = slot(h);
  if (s == nullptr) return refuse(DosError::invalid_handle, DosError::invalid_handle);
  const int fd = s->fd;
  *s = Slot{};
  // The descriptor is gone after close whatever it reports (an interrupted close included).
  if (::close(fd) != 0 && errno != EINTR) return fail(errno);
  return Unit{};
}

Result<std::uint16_t> PosixFiles::read(Handle h, std::span<std::uint8_t> into) {
  Slot* s = slot(h);
  if (s == nullptr) return refuse(DosError::invalid_handle, DosError::invalid_handle);
  for (;;) {
    const ssize_t n = ::read(s->fd, into.data(), into.size());
    if (n >= 0) return static_cast<std::uint16_t>(n);
    if (errno != EINTR) return fail(errno);
  }
}

Result<std::uint16_t> PosixFiles::write(Handle h, std::span<const std::uint8_t> bytes) {
  Slot* s = slot(h);
  if (s == nullptr) return refuse(DosError::invalid_handle, DosError::invalid_handle);
  if (s->write_protected) return critical(crit_write_protect, DosError::write_protect);
  const int fd = s->fd;
  if (bytes.empty()) {
    // A zero-byte write cuts a file at the current position; a device has nothing to cut.
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(errno);
    if (!S_ISREG(st.st_mode)) return static_cast<std::uint16_t>(0);
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0 || ::ftruncate(fd, here) != 0) return fail(errno);
    return static_cast<std::uint16_t>(0);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full disk: DOS reports the bytes that fitted, with no error.
    if (n == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
    return fail(errno);
  }
  return static_cast<std::uint16_t>(done);
}

void PosixFiles::reset_disks() {
  for (const Slot& s : slots_)
    if (s.fd >= 0) (void)::fsync(s.fd);  // a disk reset reports nothing
}

Result<Unit> PosixFiles::current_directory(std::uint8_t drive, std::span<char, 65> into) {
  if (drive != 0 && drive != 3) return refuse(DosError::invalid_drive, DosError::invalid_drive);
  for (char& c : into) c = 0;  // the root: an empty name
  return Unit{};
}

}  // namespace kelvn::posix
