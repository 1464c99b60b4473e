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
#include <cstddef>
#include <cstring>

#include "platform/hosted_dos.h"
#include "platform/posix/interruptions.h"

namespace kelvn::posix {

namespace {

// The critical-error codes that the host can give.
constexpr std::uint8_t crit_write_protect = critical_code::write_protect;
constexpr std::uint8_t crit_not_ready = critical_code::not_ready;
constexpr std::uint8_t crit_general_failure = critical_code::general_failure;

// How DOS would report a host failure, by errno value.
using Failure = DosFailure<int>;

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
    if (f.host == error_number) return f;
  return other_failure;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

// The names in a directory, read from where its descriptor stands to its end. On Linux the
// entries come straight from getdents64 into the files' own buffer: a stream would take the
// descriptor's status and flags again, mark it close-on-exec again and borrow its buffer from
// the heap, which nothing else of a run uses. Elsewhere a stream reads a copy of the
// descriptor, whose position the copy shares.
#if defined(__linux__) && defined(_GNU_SOURCE)
class Entries {
 public:
  Entries(int dir_fd, std::span<char, PosixFiles::entries_room> buffer)
      : fd_(dir_fd), buffer_(buffer.data()) {}
  // The next name, or nullptr at the end (or where the directory cannot be read further).
  const char* next() {
    if (at_ == size_) {
      const ssize_t n = ::getdents64(fd_, buffer_, PosixFiles::entries_room);
      if (n <= 0) return nullptr;
      at_ = 0;
      size_ = static_cast<std::size_t>(n);
    }
    const auto* e = reinterpret_cast<const dirent64*>(buffer_ + at_);
    at_ += e->d_reclen;
    return e->d_name;
  }

 private:
  int fd_;
  char* buffer_;
  std::size_t at_ = 0;
  std::size_t size_ = 0;
};
#else
class Entries {
 public:
  Entries(int dir_fd, std::span<char, PosixFiles::entries_room>) {
    const int fd = ::dup(dir_fd);
    if (fd >= 0 && (dir_ = ::fdopendir(fd)) == nullptr) ::close(fd);
  }
  ~Entries() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  Entries(const Entries&) = delete;
  Entries& operator=(const Entries&) = delete;
  const char* next() {
    const dirent* e = dir_ != nullptr ? ::readdir(dir_) : nullptr;
    return e != nullptr ? e->d_name : nullptr;
  }

 private:
  DIR* dir_ = nullptr;
};
#endif

// The entry of `entries` that matches `name` without regard to case, into `out`; the exact
// spelling wins, then the lowest in byte order, so the choice never depends on the directory's
// order. False when there is none.
bool scan_for_entry(Entries& entries, const char* name, char (&out)[NAME_MAX + 1]) {
  bool found = false;
  while (const char* entry = entries.next()) {
    if (!same_ignoring_case(entry, name)) continue;
    if (std::strcmp(entry, name) == 0) {
      std::strcpy(out, entry);
      found = true;
      break;
    }
    if (!found || std::strcmp(entry, out) < 0) std::strcpy(out, entry);
    found = true;
  }
  return found;
}

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// How far apart two changes of a directory may be and still leave it the same times, by the
// kind of times it has. Times in whole seconds come from file systems that count in seconds
// (ext4 with small inodes) or in steps of two (FAT); finer ones step with the system's clock
// tick, 10 ms at the coarsest.
constexpr long coarse_step_ns = 2000000000L;
constexpr long fine_step_ns = 20000000L;

long long nanoseconds(const timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Whether a scan of a directory with status `dir`, begun at `start`, answers for as long as the
// directory keeps those times. Only when its last change lies a whole step before the scan: a
// change from then on falls in a later step and gives the directory other times, where one in
// the same step as the last would leave them as they are, and the scan stale. (A network share
// whose server's clock runs behind this one's by more than a step could still fool this.)
bool cannot_go_stale(const struct stat& dir, const timespec& start) {
  const bool whole_seconds = dir.st_mtim.tv_nsec == 0 && dir.st_ctim.tv_nsec == 0;
  const long long step = whole_seconds ? coarse_step_ns : fine_step_ns;
  const long long modified = nanoseconds(dir.st_mtim);
  const long long changed = nanoseconds(dir.st_ctim);
  const long long last = modified > changed ? modified : changed;
  return last + step <= nanoseconds(start);
}

}  // namespace

bool PosixFiles::scan(int dir_fd, const char* name, char (&out)[NAME_MAX + 1]) {
  // A directory is read from its start. The root's descriptor is read by nothing else, so on
  // its first scan it stands at the start already.
  const bool fresh = dir_fd == root_fd_ && !root_scanned_;
  if (dir_fd == root_fd_) root_scanned_ = true;
  if (!fresh && ::lseek(dir_fd, 0, SEEK_SET) != 0) return false;
  Entries entries(dir_fd, entries_buffer_);
  return scan_for_entry(entries, name, out);
}

bool PosixFiles::memo_holds(const struct stat& dir, const char* name) const {
  // Any entry made, removed or renamed in the directory after a scan that was kept changes its
  // times (see cannot_go_stale).
  const ScanMemo& m = memo_;
  return m.valid && m.device == dir.st_dev && m.inode == dir.st_ino &&
         same_time(m.modified, dir.st_mtim) && same_time(m.changed, dir.st_ctim) &&
         std::strcmp(m.name, name) == 0;
}

bool PosixFiles::find_entry(int dir_fd, const struct stat* dir, const char* name,
                            char (&out)[NAME_MAX + 1], struct stat& exact) {
  ScanMemo& m = memo_;
  // A directory unchanged since it was scanned for this name answers as it did then: the
  // exact spelling was not there either.
  const bool remembered = dir != nullptr && memo_holds(*dir, name);
  // The exact spelling wins, so where it exists no scan is needed.
  if (!remembered && ::fstatat(dir_fd, name, &exact, AT_SYMLINK_NOFOLLOW) == 0) {
    std::strcpy(out, name);
    return true;
  }
  exact.st_mode = 0;  // not taken
  struct stat taken {};
  if (dir == nullptr && ::fstat(dir_fd, &taken) != 0) return scan(dir_fd, name, out);
  const struct stat& st = dir != nullptr ? *dir : taken;
  if (!memo_holds(st, name)) {
    timespec start{};
    const bool timed = ::clock_gettime(CLOCK_REALTIME, &start) == 0;
    m.found = scan(dir_fd, name, m.entry);
    m.device = st.st_dev;
    m.inode = st.st_ino;
    m.modified = st.st_mtim;
    m.changed = st.st_ctim;
    std::strcpy(m.name, name);
    m.valid = timed && cannot_go_stale(st, start);
  }
  if (m.found) std::strcpy(out, m.entry);
  return m.found;
}

// What the directory that holds a file says about whose files may be written there. In a
// sticky directory that everyone may write (/tmp, say), anyone can leave a file under a free
// name and keep the right to change it: only a file of the directory's owner, or of the user
// running the program, is written there.
struct PosixFiles::Directory {
  bool shared = false;  // sticky and writable by all
  uid_t owner = 0;
};

// A DOS path taken apart: the directory that holds the last component, and its host name.
struct PosixFiles::Lookup {
  int dir_fd = -1;
  bool own_dir = false;          // dir_fd was opened for this lookup (not the root's own)
  char name[NAME_MAX + 1] = {};  // the last component as the path gives it
  char leaf[NAME_MAX + 1] = {};  // its entry in the directory, or `name` for a new file
  bool leaf_exists = false;
  struct stat leaf_status {};  // the entry's, when the exact name found it; st_mode 0 otherwise
  ~Lookup() { close_dir(); }
  // A critical error never comes back, so the directory is closed before one is delivered.
  void close_dir() {
    if (own_dir) ::close(dir_fd);
    dir_fd = -1;
    own_dir = false;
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

// Runs a call again while a signal interrupts it: an interrupted call has done nothing, and
// must not read as a refusal. Once a signal that ends the run waits, or after many
// interruptions that no signal caused, the interruption is the call's failure instead, so that
// nothing can hold the end or spin.
template <class Call>
auto retried(Call call) {
  InterruptedCall interrupted;
  decltype(call()) r;
  do r = call();
  while (r < 0 && errno == EINTR && interrupted.retry());
  return r;
}

// How the last component of a path is opened: never through a symbolic link, and never waiting
// (a named pipe without a reader would block the open for ever).
constexpr int leaf_flags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;

// Errors of opening the last component that mean "there is something of that name, but not a
// file": the program may write only a regular file, so each is access denied, as a directory is.
constexpr int not_a_file_errors[] = {
    ELOOP,       // a symbolic link, refused by O_NOFOLLOW
    EMLINK,      // the same on the BSDs
    ENXIO,       // a named pipe without a reader, a socket, a device without its driver
    EOPNOTSUPP,  // a socket, on some systems
};

bool means_not_a_file(int error_number) {
  for (int e : not_a_file_errors)
    if (e == error_number) return true;
  return false;
}

// The sticky bit of a directory: its files may be removed or renamed only by their owners.
// POSIX declares it with the XSI option only; its value is the same on every system.
#ifdef S_ISVTX
constexpr mode_t sticky_bit = S_ISVTX;
#else
constexpr mode_t sticky_bit = 01000;
#endif

// An existing file the program may write over: reached under this name only (a hard link to a
// file elsewhere would carry the writes there), and not planted by another user in a shared
// directory (that user could change it again, after the program has written it).
bool may_replace(const struct stat& file, bool shared, uid_t directory_owner) {
  if (file.st_nlink > 1) return false;
  return !shared || file.st_uid == ::geteuid() || file.st_uid == directory_owner;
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

DosError PosixFiles::fail(int error_number) { return report_.fail(failure_for(error_number)); }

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
  if (mode_bits == 3) return report_.refuse(DosError::invalid_function, DosError::invalid_access);
  if (root_fd_ < 0) return report_.critical(crit_not_ready, DosError::drive_not_ready);
  if (!((path[0] == 'C' || path[0] == 'c') && path[1] == ':'))
    return report_.refuse(DosError::path_not_found, DosError::invalid_drive);
  const int h = free_slot();
  if (h < 0) return report_.refuse(DosError::too_many_open_files, DosError::too_many_open_files);

  Lookup look;
  if (const DosError e = walk(path + 2, look); e != DosError::none) return e;
  Slot s;
  // Judged on the descriptor the file is opened through, so no other directory can be put in
  // its place meanwhile.
  struct stat held {};
  if (retried([&] { return ::fstat(look.dir_fd, &held); }) != 0) {
    const int e = errno;
    look.close_dir();
    return fail(e);
  }
  const Directory dir = {(held.st_mode & sticky_bit) != 0 && (held.st_mode & S_IWOTH) != 0,
                         held.st_uid};
  look.leaf_exists = find_entry(look.dir_fd, &held, look.name, look.leaf, look.leaf_status);
  if (!look.leaf_exists) std::strcpy(look.leaf, look.name);
  if (!look.leaf_exists && !create)
    return report_.refuse(DosError::file_not_found, DosError::file_not_found);

  bool made = false;
  const Result<int> fd = open_leaf(look, mode_bits, create, attributes, s, made);
  if (!fd) return fd.error();
  const DosError e = adopt(fd.value(), mode_bits != 0, create, made, dir, look, s);
  look.close_dir();
  if (e != DosError::none) return e;
  s.fd = fd.value();
  s.nonblocking = !made;
  slots_[h] = s;
  return static_cast<Handle>(h);
}

// Opens each directory of `path` (after the drive) in turn, without regard to case, and leaves
// the last one in `look` with the last component's name.
DosError PosixFiles::walk(const char* p, Lookup& look) {
  // A name in the root is looked up through the root's own descriptor.
  look.dir_fd = root_fd_;
  bool too_long = false;
  while (next_component(p, look.name, too_long)) {
    // Resolution has removed dot components; one left here would lead out of drive C:.
    const bool dots = std::strcmp(look.name, ".") == 0 || std::strcmp(look.name, "..") == 0;
    if (too_long || dots) return report_.refuse(DosError::path_not_found, DosError::path_not_found);
    if (is_last(p)) return DosError::none;
    char entry[NAME_MAX + 1] = {};
    struct stat exact {};
    if (!find_entry(look.dir_fd, nullptr, look.name, entry, exact))
      return report_.refuse(DosError::path_not_found, DosError::path_not_found);
    const int next =
        retried([&] { return ::openat(look.dir_fd, entry, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (next < 0) {
      const int e = errno;
      if (e == ENOENT || e == ENOTDIR)
        return report_.refuse(DosError::path_not_found, DosError::path_not_found);
      look.close_dir();
      return fail(e);
    }
    look.close_dir();
    look.dir_fd = next;
    look.own_dir = true;
  }
  // The root itself names a directory.
  return report_.refuse(DosError::access_denied, DosError::access_denied);
}

// Opens the last component: created new when `create` finds none, else the existing entry, which
// must be a regular file. The directory stays open for adopt's look at the name, except on a
// failure, which may be a critical error that never comes back.
Result<int> PosixFiles::open_leaf(Lookup& look, int mode_bits, bool create,
                                  std::uint16_t attributes, Slot& s, bool& made) {
  // Whatever is not a regular file is refused before it is opened, so that no device or pipe
  // sees an open; the descriptor is checked again once it is open (adopt). The lookup took the
  // status of an entry it found under the exact name.
  struct stat& st = look.leaf_status;
  const bool known = look.leaf_exists && (st.st_mode != 0 || ::fstatat(look.dir_fd, look.leaf, &st,
                                                                       AT_SYMLINK_NOFOLLOW) == 0);
  if (known && !S_ISREG(st.st_mode))
    return report_.refuse(DosError::access_denied, DosError::access_denied);
  int fd = -1;
  if (create && !look.leaf_exists) {
    const mode_t mode = (attributes & 1) != 0 ? 0444 : 0666;
    // A new name cannot be a pipe or a device: this open never waits, and needs no O_NONBLOCK.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | (leaf_flags & ~O_NONBLOCK);
    fd = retried([&] { return ::openat(look.dir_fd, look.leaf, flags, mode); });
    made = fd >= 0;
    // A name that appeared meanwhile is opened as an existing one below.
    if (fd < 0 && errno != EEXIST) {
      const int e = errno;
      look.close_dir();
      return fail(e);
    }
  }
  if (fd < 0) {
    const int flags = mode_bits == 1 ? O_WRONLY : mode_bits == 2 ? O_RDWR : O_RDONLY;
    fd = retried([&] { return ::openat(look.dir_fd, look.leaf, flags | leaf_flags); });
    if (fd < 0 && errno == EROFS && mode_bits != 0 && !create) {
      // DOS opens a file on a write-protected disk without writing; the first write fails.
      fd = retried([&] { return ::openat(look.dir_fd, look.leaf, O_RDONLY | leaf_flags); });
      s.write_protected = fd >= 0;
    }
  }
  const int open_error = errno;
  if (fd >= 0) {
    // The directory holds the name now: what its last scan said is no longer true.
    if (made) memo_.valid = false;
    return fd;
  }
  look.close_dir();
  if (means_not_a_file(open_error))
    return report_.refuse(DosError::access_denied, DosError::access_denied);
  return fail(open_error);
}

// Takes an open descriptor as a DOS file, or closes it with the refusal: only a regular file,
// and for writing only one the program may replace, judged on the descriptor itself and before
// anything is cut. Between the open and this look the name may have been pointed at another
// file (a rename over it), which can also take a link away from the file opened: a file
// reached through a second link elsewhere would then pass for one with a single link. So for
// writing the name, looked up again without following links, must still lead to the opened file,
// and that file must have no other link.
DosError PosixFiles::adopt(int fd, bool writing, bool create, bool made, const Directory& dir,
                           Lookup& look, Slot& s) {
  // A file the call made is a new regular file of the program's own, opened without
  // O_NONBLOCK and empty: only the lock is left to take.
  struct stat st {};
  if (!made && open_hook_) open_hook_(open_hook_context_);
  if (!made && retried([&] { return ::fstat(fd, &st); }) != 0) return drop(fd, look, errno);
  // A file without write bits is read-only.
  const bool read_only = (st.st_mode & 0222) == 0 && !made;
  const bool foreign = !made && !may_replace(st, dir.shared, dir.owner);
  const bool refused = !S_ISREG(st.st_mode) || (writing && (read_only || foreign));
  if (!made && (refused || (writing && !still_named(st, look)))) {
    ::close(fd);
    look.close_dir();
    return report_.refuse(DosError::access_denied, DosError::access_denied);
  }
  // Compatibility mode between programs: one holder at a time. A file system without locks
  // leaves the file unguarded rather than unusable.
  if (retried([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    look.close_dir();
    return report_.refuse(DosError::access_denied, DosError::sharing_violation);
  }
  // An empty file is not cut: a cut that cuts nothing still costs (ext4 then writes the file
  // out at its close, as it does for one replaced by cutting it).
  const bool cut = create && !made && st.st_size != 0;
  if (cut && retried([&] { return ::ftruncate(fd, 0); }) != 0) return drop(fd, look, errno);
  s.size = cut || made ? 0 : st.st_size;
  return DosError::none;
}

bool PosixFiles::still_named(const struct stat& opened, const Lookup& look) {
  struct stat named {};
  if (retried([&] { return ::fstatat(look.dir_fd, look.leaf, &named, AT_SYMLINK_NOFOLLOW); }) != 0)
    return false;
  if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino || opened.st_nlink != 1)
    return false;
  // The name leads to the opened file, so this is that file's status too, taken after the
  // first look: a link made meanwhile shows in its count, and a link made and taken away again
  // changes its status time. The single link seen first is then the one the name has.
  return named.st_nlink == 1 && same_time(named.st_ctim, opened.st_ctim);
}

DosError PosixFiles::drop(int fd, Lookup& look, int error_number) {
  ::close(fd);
  look.close_dir();
  return fail(error_number);
}

bool PosixFiles::block(Slot& s) {
  if (!s.nonblocking) return false;
  s.nonblocking = false;
  // The open set no other status flag, so none is cleared with it.
  return retried([&] { return ::fcntl(s.fd, F_SETFL, 0); }) == 0;
}

Result<Unit> PosixFiles::close(Handle h) {
  Slot* s = slot(h);
  if (s == nullptr) return report_.refuse(DosError::invalid_handle, DosError::invalid_handle);
  const Slot closed = *s;
  *s = Slot{};
  // The descriptor is gone after close whatever it reports (an interrupted close included).
  if (::close(closed.fd) != 0 && errno != EINTR) return fail(errno);
  return Unit{};
}

Result<std::uint16_t> PosixFiles::read(Handle h, std::span<std::uint8_t> into) {
  Slot* s = slot(h);
  if (s == nullptr) return report_.refuse(DosError::invalid_handle, DosError::invalid_handle);
  InterruptedCall interrupted;
  for (;;) {
    const ssize_t n = ::read(s->fd, into.data(), into.size());
    if (n >= 0) s->position += n;
    if (n >= 0) return static_cast<std::uint16_t>(n);
    if (errno == EAGAIN && block(*s)) continue;
    if (errno != EINTR || !interrupted.retry()) return fail(errno);
  }
}

Result<std::uint16_t> PosixFiles::write(Handle h, std::span<const std::uint8_t> bytes) {
  Slot* s = slot(h);
  if (s == nullptr) return report_.refuse(DosError::invalid_handle, DosError::invalid_handle);
  if (s->write_protected) return report_.critical(crit_write_protect, DosError::write_protect);
  const int fd = s->fd;
  if (bytes.empty()) {
    // A zero-byte write cuts the file at the current position (every handle here is a
    // regular file). A file that ends there already is left alone, as in adopt.
    struct stat st {};
    st.st_size = s->size;
    if (s->size < 0 && retried([&] { return ::fstat(fd, &st); }) != 0) return fail(errno);
    const bool cut = st.st_size != s->position;
    if (cut && retried([&] { return ::ftruncate(fd, s->position); }) != 0) return fail(errno);
    s->size = s->position;
    return static_cast<std::uint16_t>(0);
  }
  std::size_t done = 0;
  InterruptedCall interrupted;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      s->position += n;
      if (s->size >= 0 && s->size < s->position) s->size = s->position;
      continue;
    }
    if (n < 0 && errno == EINTR && interrupted.retry()) continue;
    if (n < 0 && errno == EAGAIN && block(*s)) continue;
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
  return hosted_dos::current_directory(drive, into, report_);
}

}  // namespace kelvn::posix
