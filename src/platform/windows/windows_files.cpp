// The DOS file services on Windows: DOS paths under the start directory, Win32 error codes
// turned into DOS errors and critical errors, sharing modes that keep a second run off a file
// this one has open.
#include "platform/windows/windows_files.h"

#include "platform/hosted_dos.h"
#include "platform/pc_glyphs.h"

namespace kelvn::windows {
namespace {

// How DOS would report a Win32 failure, by its error code.
using Failure = DosFailure<DWORD>;

// A failure DOS reports as an error code, and one it reports through int 24h.
constexpr Failure refused(DWORD win32, DosError error, DosError extended) {
  return {win32, error, extended, false, 0};
}
constexpr Failure critical(DWORD win32, DosError extended, std::uint8_t code) {
  return {win32, DosError::fail_on_int24, extended, true, code};
}

using namespace critical_code;

constexpr Failure failures[] = {
    // The codes Windows shares with DOS.
    refused(ERROR_FILE_NOT_FOUND, DosError::file_not_found, DosError::file_not_found),
    refused(ERROR_PATH_NOT_FOUND, DosError::path_not_found, DosError::path_not_found),
    refused(ERROR_TOO_MANY_OPEN_FILES, DosError::too_many_open_files,
            DosError::too_many_open_files),
    refused(ERROR_ACCESS_DENIED, DosError::access_denied, DosError::access_denied),
    refused(ERROR_INVALID_HANDLE, DosError::invalid_handle, DosError::invalid_handle),
    refused(ERROR_NOT_ENOUGH_MEMORY, DosError::not_enough_memory, DosError::not_enough_memory),
    refused(ERROR_INVALID_DRIVE, DosError::path_not_found, DosError::invalid_drive),
    // Another program holds the file, or a range of it.
    refused(ERROR_SHARING_VIOLATION, DosError::access_denied, DosError::sharing_violation),
    refused(ERROR_LOCK_VIOLATION, DosError::access_denied, DosError::lock_violation),
    // Windows' own codes: memory, names it cannot take, a name already there.
    refused(ERROR_OUTOFMEMORY, DosError::not_enough_memory, DosError::not_enough_memory),
    refused(ERROR_INVALID_NAME, DosError::path_not_found, DosError::path_not_found),
    refused(ERROR_BAD_PATHNAME, DosError::path_not_found, DosError::path_not_found),
    refused(ERROR_FILENAME_EXCED_RANGE, DosError::path_not_found, DosError::path_not_found),
    refused(ERROR_DIRECTORY, DosError::path_not_found, DosError::path_not_found),
    refused(ERROR_BAD_NETPATH, DosError::path_not_found, DosError::path_not_found),
    refused(ERROR_CANT_RESOLVE_FILENAME, DosError::path_not_found, DosError::path_not_found),
    refused(ERROR_FILE_EXISTS, DosError::access_denied, DosError::access_denied),
    refused(ERROR_ALREADY_EXISTS, DosError::access_denied, DosError::access_denied),
    refused(ERROR_NETWORK_ACCESS_DENIED, DosError::access_denied, DosError::access_denied),
    refused(ERROR_CANT_ACCESS_FILE, DosError::access_denied, DosError::access_denied),
    // No room for a new file (a write makes a short count of these instead).
    refused(ERROR_DISK_FULL, DosError::access_denied, DosError::cannot_make_directory_entry),
    refused(ERROR_HANDLE_DISK_FULL, DosError::access_denied, DosError::cannot_make_directory_entry),
    // The media faults DOS reports through its critical-error handler.
    critical(ERROR_WRITE_PROTECT, DosError::write_protect, write_protect),
    critical(ERROR_NOT_READY, DosError::drive_not_ready, not_ready),
    critical(ERROR_NO_MEDIA_IN_DRIVE, DosError::drive_not_ready, not_ready),
    critical(ERROR_DEV_NOT_EXIST, DosError::drive_not_ready, not_ready),
    critical(ERROR_CRC, DosError::crc_error, crc_error),
    critical(ERROR_UNRECOGNIZED_MEDIA, DosError::unknown_media, unknown_media),
    critical(ERROR_SECTOR_NOT_FOUND, DosError::sector_not_found, sector_not_found),
    critical(ERROR_WRITE_FAULT, DosError::write_fault, write_fault),
    critical(ERROR_READ_FAULT, DosError::read_fault, read_fault),
    critical(ERROR_GEN_FAILURE, DosError::general_failure, general_failure),
    critical(ERROR_IO_DEVICE, DosError::general_failure, general_failure),
};

// Anything the table lacks is refused access, which the program reports as an access error.
constexpr Failure other_failure = {0, DosError::access_denied, DosError::access_denied, false, 0};

const Failure& failure_for(DWORD error) {
  for (const Failure& f : failures)
    if (f.host == error) return f;
  return other_failure;
}

// DOS sharing modes (bits 4 to 6 of the access code) as the sharing Windows grants others.
constexpr DWORD share_of[8] = {
    FILE_SHARE_READ,                     // compatibility: others may read, never write
    0,                                   // deny all
    FILE_SHARE_READ,                     // deny write
    FILE_SHARE_WRITE,                    // deny read
    FILE_SHARE_READ | FILE_SHARE_WRITE,  // deny none
    FILE_SHARE_READ,                     // 5 to 7 are not DOS modes: taken as compatibility
    FILE_SHARE_READ,
    FILE_SHARE_READ,
};

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

WindowsFiles::WindowsFiles() {
  for (HANDLE& s : slots_) s = INVALID_HANDLE_VALUE;
  wchar_t here[max_path - 16];
  const DWORD n = ::GetCurrentDirectoryW(max_path - 16, here);
  if (n == 0 || n >= max_path - 16) return;
  // The \\?\ form: names are taken as written, without device names or trailing-dot trimming.
  const bool unc = here[0] == L'\\' && here[1] == L'\\';
  const wchar_t* prefix = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
  int length = 0;
  for (const wchar_t* p = prefix; *p != 0; ++p) root_[length++] = *p;
  for (DWORD i = unc ? 1 : 0; i < n; ++i) root_[length++] = here[i];
  while (length > 0 && root_[length - 1] == L'\\') --length;
  root_length_ = length;
}

WindowsFiles::~WindowsFiles() {
  for (HANDLE s : slots_)
    if (s != INVALID_HANDLE_VALUE) ::CloseHandle(s);
}

bool WindowsFiles::owns(Handle h) const {
  return h >= first_handle && h < max_handles && slots_[h] != INVALID_HANDLE_VALUE;
}

int WindowsFiles::free_slot() const {
  for (int h = first_handle; h < max_handles; ++h)
    if (slots_[h] == INVALID_HANDLE_VALUE) return h;
  return -1;
}

DosError WindowsFiles::fail(DWORD error) { return report_.fail(failure_for(error)); }

bool WindowsFiles::host_path(const char* path, std::array<wchar_t, max_path>& out) const {
  if (!((path[0] == 'C' || path[0] == 'c') && path[1] == ':')) return false;
  int n = 0;
  for (; n < root_length_; ++n) out[n] = root_[n];
  const char* p = path + 2;
  while (*p != 0) {
    while (is_separator(*p)) ++p;
    if (*p == 0) break;
    const char* start = p;
    while (*p != 0 && !is_separator(*p)) ++p;
    const auto length = p - start;
    // Resolution has removed dot components; one left here would lead out of drive C:.
    if ((length == 1 && start[0] == '.') || (length == 2 && start[0] == '.' && start[1] == '.'))
      return false;
    if (n + length + 2 >= max_path) return false;
    out[n++] = L'\\';
    for (const char* c = start; c < p; ++c) {
      const auto byte = static_cast<std::uint8_t>(*c);
      out[n++] = byte < 0x80 ? static_cast<wchar_t>(byte) : static_cast<wchar_t>(pc_glyph(byte));
    }
  }
  out[n] = 0;
  return true;
}

Result<Handle> WindowsFiles::open(const char* path, std::uint8_t access) {
  return open_host(path, access, false, 0);
}

Result<Handle> WindowsFiles::create(const char* path, std::uint16_t attributes) {
  return open_host(path, 1, true, attributes);
}

// Open and create share the path, the sharing and the checks of what may be written. A reparse
// point is opened as itself, never followed, so that it can be refused.
Result<Handle> WindowsFiles::open_host(const char* path, std::uint8_t access, bool create,
                                       std::uint16_t attributes) {
  const int mode_bits = access & 3;
  if (mode_bits == 3) return report_.refuse(DosError::invalid_function, DosError::invalid_access);
  if (root_length_ == 0)
    return report_.critical(critical_code::not_ready, DosError::drive_not_ready);
  std::array<wchar_t, max_path> name{};
  if (!host_path(path, name))
    return report_.refuse(DosError::path_not_found, DosError::path_not_found);
  const int h = free_slot();
  if (h < 0) return report_.refuse(DosError::too_many_open_files, DosError::too_many_open_files);

  const DWORD rights = mode_bits == 0   ? GENERIC_READ
                       : mode_bits == 1 ? GENERIC_WRITE
                                        : GENERIC_READ | GENERIC_WRITE;
  const DWORD share = share_of[(access >> 4) & 7];
  constexpr DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT;
  if (create) {
    const DWORD attr = (attributes & 1) != 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    HANDLE made = ::CreateFileW(name.data(), GENERIC_WRITE, share, nullptr, CREATE_NEW,
                                attr | flags, nullptr);
    if (made != INVALID_HANDLE_VALUE) return keep(made, h, false, false);
    const DWORD e = ::GetLastError();
    if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) return fail(e);
  }
  // An existing file: a create opens it and cuts it, after the checks.
  HANDLE file = ::CreateFileW(name.data(), create ? GENERIC_WRITE : rights, share, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(::GetLastError());
  return keep(file, h, create, create || mode_bits != 0);
}

// Takes an opened file into slot `slot` if it is a plain file on a disk, and, when it is opened
// for `writing`, not read-only. Windows refuses to write a read-only file itself, but not every
// file system under it does (wine's, for root), and DOS refuses it always.
Result<Handle> WindowsFiles::keep(HANDLE file, int slot, bool truncate, bool writing) {
  BY_HANDLE_FILE_INFORMATION info{};
  const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
  if (!disk || !::GetFileInformationByHandle(file, &info)) {
    ::CloseHandle(file);
    return report_.refuse(DosError::access_denied, DosError::access_denied);
  }
  constexpr DWORD not_a_file = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  const bool read_only = writing && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  if ((info.dwFileAttributes & not_a_file) != 0 || read_only) {
    ::CloseHandle(file);
    return report_.refuse(DosError::access_denied, DosError::access_denied);
  }
  if (truncate && !::SetEndOfFile(file)) {
    const DWORD e = ::GetLastError();
    ::CloseHandle(file);
    return fail(e);
  }
  slots_[slot] = file;
  return static_cast<Handle>(slot);
}

Result<Unit> WindowsFiles::close(Handle h) {
  if (!owns(h)) return report_.refuse(DosError::invalid_handle, DosError::invalid_handle);
  HANDLE file = slots_[h];
  slots_[h] = INVALID_HANDLE_VALUE;
  // The handle is gone after CloseHandle whatever it reports.
  if (!::CloseHandle(file)) return fail(::GetLastError());
  return Unit{};
}

Result<std::uint16_t> WindowsFiles::read(Handle h, std::span<std::uint8_t> into) {
  if (!owns(h)) return report_.refuse(DosError::invalid_handle, DosError::invalid_handle);
  DWORD n = 0;
  if (!::ReadFile(slots_[h], into.data(), static_cast<DWORD>(into.size()), &n, nullptr))
    return fail(::GetLastError());
  return static_cast<std::uint16_t>(n);
}

Result<std::uint16_t> WindowsFiles::write(Handle h, std::span<const std::uint8_t> bytes) {
  if (!owns(h)) return report_.refuse(DosError::invalid_handle, DosError::invalid_handle);
  HANDLE file = slots_[h];
  // A zero-byte write cuts the file at the current position.
  if (bytes.empty()) {
    if (!::SetEndOfFile(file)) return fail(::GetLastError());
    return static_cast<std::uint16_t>(0);
  }
  DWORD done = 0;
  if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr)) {
    const DWORD e = ::GetLastError();
    // A full disk: DOS reports the bytes that fitted, with no error.
    if (e != ERROR_DISK_FULL && e != ERROR_HANDLE_DISK_FULL) return fail(e);
  }
  return static_cast<std::uint16_t>(done);
}

void WindowsFiles::reset_disks() {
  for (HANDLE s : slots_)
    if (s != INVALID_HANDLE_VALUE) (void)::FlushFileBuffers(s);  // a disk reset reports nothing
}

Result<Unit> WindowsFiles::current_directory(std::uint8_t drive, std::span<char, 65> into) {
  return hosted_dos::current_directory(drive, into, report_);
}

}  // namespace kelvn::windows
