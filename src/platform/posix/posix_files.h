// The DOS file services on a POSIX host.
//
// The directory where the program starts is drive C:'s root and its current directory; no other
// drive exists. Paths come as DOS takes them ("C:\KELVN.CFG", backslash or slash between
// components). Existing names are found without regard to case; a new file gets the name as
// written, which resolution has already upper-cased. Failures are DOS error codes, with the
// extended error DOS 3 would give; host conditions that DOS reports as critical errors (a
// read-only file system, an I/O error) call the program's critical-error handler before the
// call returns its error, as DOS calls int 24h during the call. A call that a signal
// interrupts is made again: an interruption is not reported as a refusal, unless a signal
// that ends the run waits (see interruptions.h), when it fails the call as access denied.
//
// DOS rules carried over:
// - A file whose mode has no write bit is read-only (even for root): an open for writing, and
//   a create over it, are refused with access denied.
// - A file open through one run is locked (flock) until its handle is closed; an open of it from
//   elsewhere is refused as a sharing violation (access denied, extended error 32).
// - Only a regular file is opened. A symbolic link (never followed, wherever it points), a
//   directory, a named pipe, a socket or a device under the name is refused with access
//   denied, at once: the open never waits, and the type is judged on the opened descriptor
//   before anything is cut.
// - An existing file is written only where that cannot reach or help another user: a file with
//   more than one link (a hard link to a file elsewhere), or one in a sticky directory that all
//   may write and owned by neither the user running the program nor the directory's owner (a
//   file planted there), is refused for writing with access denied, judged on the opened
//   descriptor before the lock and before anything is cut; the name, looked up again without
//   following links, must then still lead to that descriptor's file, or the open is refused
//   the same way. A file the call itself made is the program's own.
// - A write of zero bytes cuts the file at the current position. A full disk, or a file-size
//   limit (with SIGXFSZ ignored, as the host terminal ignores it), is a short write of the bytes
//   that fitted, not an error.
// - On a read-only file system an existing file still opens for writing; the write-protect
//   error comes with its first write, as on a write-protected disk.
//
// Wiring into the POSIX machine, one line per Machine member:
//   open, create, close, extended_error, reset_disks, current_drive, current_directory: call the
//   member of the same name; read and write: call it when owns(h), else the machine's own
//   standard input and output; set_vector and set_hook_sink: call set_critical_sink with the
//   program's sink while vector 24h holds the program's critical-error hook, else nullptr.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/dos_error_report.h"
#include "platform/hosted_dos.h"
#include "platform/hosted_pc.h"
#include "platform/machine.h"
#include "platform/result.h"

namespace kelvn::posix {

class PosixFiles final : public HostedFiles {
 public:
  // Takes `root` (by default the process's current directory) as C:'s root. Without it, every
  // open reports the drive as not ready.
  explicit PosixFiles(const char* root = ".");
  ~PosixFiles();
  PosixFiles(const PosixFiles&) = delete;
  PosixFiles& operator=(const PosixFiles&) = delete;

  // The program's critical-error handler, or nullptr while none is installed (DOS would then
  // ask the user; here the call just fails with error 83).
  void set_critical_sink(HookSink* sink) override { report_.set_critical_sink(sink); }

  // For tests of races: `hook` runs between the open of an existing file and the look at the
  // opened descriptor, where another process could change the directory.
  void set_open_hook(void (*hook)(void* context), void* context) {
    open_hook_ = hook;
    open_hook_context_ = context;
  }

  // The room for a directory's entries read at once: as large as a directory stream's own, so
  // that a big directory takes as few calls.
  static constexpr std::size_t entries_room = 32768;

  // True for a handle that open or create gave and close has not taken back.
  bool owns(Handle h) const override;

  Result<Handle> open(const char* path, std::uint8_t access) override;                    // 3Dh
  Result<Handle> create(const char* path, std::uint16_t attributes) override;             // 3Ch
  Result<Unit> close(Handle h) override;                                                  // 3Eh
  Result<std::uint16_t> read(Handle h, std::span<std::uint8_t> into) override;            // 3Fh
  Result<std::uint16_t> write(Handle h, std::span<const std::uint8_t> bytes) override;    // 40h
  ExtendedError extended_error() const override { return report_.extended_error(); }      // 59h
  void reset_disks() override;                                                            // 0Dh
  Result<Unit> current_directory(std::uint8_t drive, std::span<char, 65> into) override;  // 47h

 private:
  struct Slot {
    int fd = -1;
    bool write_protected = false;  // opened read-only because the file system is
    // Still opened with O_NONBLOCK, which kept the open of an existing name from waiting. On a
    // regular file the flag changes nothing on the systems the host runs on, so it is cleared
    // only where a call meets it (EAGAIN), which a file system may still make it do.
    bool nonblocking = false;
    // The file position: every read and write of the handle goes through here, and DOS gives
    // this program no seek.
    off_t position = 0;
    // The file's size as the open found it and this handle's writes and cuts have made it, -1
    // where it is not known. What another process writes meanwhile could as well have come
    // just after this handle's next call, so a zero-byte write judges the cut by it.
    off_t size = -1;
  };
  struct Lookup;
  struct Directory;
  // The last scan of a directory for a name, good while the directory is unchanged: the
  // program asks for one name a few times in a row (to test it, to create it), and a directory
  // of many files is then read once for all of them. It is kept only where a change would
  // show in the directory's times (its last change a whole step of their clock before the
  // scan), and dropped when the program itself makes a file there.
  struct ScanMemo {
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    char name[NAME_MAX + 1] = {};
    bool found = false;
    char entry[NAME_MAX + 1] = {};
  };

  Slot* slot(Handle h);
  int free_slot() const;
  Result<Handle> open_host(const char* path, std::uint8_t access, bool create,
                           std::uint16_t attributes);
  // The entry of `dir_fd` that matches `name` without regard to case, into `out`: the exact
  // spelling wins, then the lowest in byte order. False when there is none. `dir` is the
  // directory's status where the caller has taken it (nullptr: taken here when needed);
  // `exact` gets the entry's status when the exact spelling is there, else st_mode 0.
  bool find_entry(int dir_fd, const struct stat* dir, const char* name, char (&out)[NAME_MAX + 1],
                  struct stat& exact);
  // Reads directory `dir_fd` for `name` (see find_entry).
  bool scan(int dir_fd, const char* name, char (&out)[NAME_MAX + 1]);
  // True while the last scan still answers for `name` in directory `dir`.
  bool memo_holds(const struct stat& dir, const char* name) const;
  DosError walk(const char* path, Lookup& look);
  Result<int> open_leaf(Lookup& look, int mode_bits, bool create, std::uint16_t attributes, Slot& s,
                        bool& made);
  DosError adopt(int fd, bool writing, bool create, bool made, const Directory& dir, Lookup& look,
                 Slot& s);
  // True while the leaf's name, looked up again without following links, leads to the file
  // that the opened descriptor's status `opened` describes, and that file has had no other link
  // meanwhile.
  bool still_named(const struct stat& opened, const Lookup& look);
  // After a call on `s` met EAGAIN: clears O_NONBLOCK where the open left it, and tells whether
  // the call is to be made again (false where the flag was cleared before).
  bool block(Slot& s);
  // Closes `fd` and the lookup's directory, then fails with `error_number`.
  DosError drop(int fd, Lookup& look, int error_number);
  DosError fail(int error_number);

  int root_fd_ = -1;
  bool root_scanned_ = false;  // root_fd_ has been read, and no longer stands at the start
  std::array<Slot, max_handles> slots_{};
  DosErrorReport report_;
  ScanMemo memo_;
  void (*open_hook_)(void*) = nullptr;
  void* open_hook_context_ = nullptr;
  // Where a directory's entries are read (kept here rather than on the stack, whose pages a
  // buffer this large would push the calls below it onto).
  alignas(8) char entries_buffer_[entries_room];
};

}  // namespace kelvn::posix
