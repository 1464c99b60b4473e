// The DOS file services on Windows.
//
// The directory where the program starts is drive C:'s root and its current directory; no other
// drive exists. Paths come as DOS takes them ("C:\KELVN.CFG"); Windows itself matches names
// without regard to case. Win32 error codes are DOS's for the common cases; the others are mapped
// by one table to a DOS error and the extended error DOS 3 would give, and the conditions DOS
// reports as critical errors (a write-protected medium, a drive that is not ready) call the
// program's critical-error handler before the call returns its error, as DOS calls int 24h.
//
// DOS rules carried over:
// - A read-only file refuses an open for writing and a create over it (access denied).
// - Files are opened with sharing modes that keep a second writer off: compatibility mode lets
//   others read but not write, so a second run gets a sharing violation (access denied,
//   extended error 32) while this one has the file open.
// - A write of zero bytes cuts the file at the current position. A full disk is a short write.
// - Only files on a disk are written: a device, a directory or a reparse point (a symbolic link,
//   a junction) in the file's place is refused with access denied, and names are passed to
//   Windows in the \\?\ form, which never turns a name such as CON or COM9 into a device.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <span>

#include "platform/dos_error_report.h"
#include "platform/hosted_dos.h"
#include "platform/hosted_pc.h"
#include "platform/machine.h"
#include "platform/result.h"

namespace kelvn::windows {

class WindowsFiles final : public HostedFiles {
 public:
  // Takes the process's current directory as C:'s root.
  WindowsFiles();
  ~WindowsFiles();
  WindowsFiles(const WindowsFiles&) = delete;
  WindowsFiles& operator=(const WindowsFiles&) = delete;

  // The program's critical-error handler, or nullptr while none is installed.
  void set_critical_sink(HookSink* sink) override { report_.set_critical_sink(sink); }
  bool owns(Handle h) const override;

  Result<Handle> open(const char* path, std::uint8_t access) override;                    // 3Dh
  Result<Handle> create(const char* path, std::uint16_t attributes) override;             // 3Ch
  Result<Unit> close(Handle h) override;                                                  // 3Eh
  Result<std::uint16_t> read(Handle h, std::span<std::uint8_t> into) override;            // 3Fh
  Result<std::uint16_t> write(Handle h, std::span<const std::uint8_t> bytes) override;    // 40h
  ExtendedError extended_error() const override { return report_.extended_error(); }      // 59h
  void reset_disks() override;                                                            // 0Dh
  Result<Unit> current_directory(std::uint8_t drive, std::span<char, 65> into) override;  // 47h

  // The longest Windows path the program builds, in UTF-16 units.
  static constexpr int max_path = 1024;

 private:
  int free_slot() const;
  // The Windows path of DOS path `path` into `out`; false when it leaves drive C: or is too long.
  bool host_path(const char* path, std::array<wchar_t, max_path>& out) const;
  Result<Handle> open_host(const char* path, std::uint8_t access, bool create,
                           std::uint16_t attributes);
  Result<Handle> keep(HANDLE file, int slot, bool truncate, bool writing);
  DosError fail(DWORD error);

  std::array<wchar_t, max_path> root_{};
  int root_length_ = 0;  // 0 when the start directory could not be read
  std::array<HANDLE, max_handles> slots_{};
  DosErrorReport report_;
};

}  // namespace kelvn::windows
