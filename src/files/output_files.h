// Sequential output text files under file numbers 1 to 255.
//
// open_for_output resolves the name, opens an existing file (or creates a missing one) by the
// DOS sequence, and keeps a 512-byte buffer that is written out only when a further byte
// arrives; an existing file is cut at the first write-out by a zero-byte write. print_line
// appends a line and CR LF to the selected file; close writes out what is left. Every DOS
// failure becomes its run-time error; a critical error during a DOS call of this module is turned
// into one by critical_error().
//
// Contract:
// - Open: 52 for a number outside 1 to 255, 55 for a number or a path already open, 68 for a
//   device, then the DOS errors of the open and create calls as their run-time errors (53, 67,
//   70, 75, 76); 7 when the file table is full. A file created and then refused stays, empty.
// - A write-out takes the buffer's bytes and empties it before any DOS call, so bytes are sent
//   at most once, whatever the outcome; the first write-out of a file writes zero bytes first.
// - A short write (disk full) releases the file and raises 61; the bytes DOS wrote stay.
// - The file being closed is the file in progress: any failure during its close (a write, the
//   close itself, a critical error) releases it before the error is raised, so the end sequence
//   never closes it twice. A failed write-out by print_line leaves the file open.
// - The handle of a released file is closed with its errors ignored; a critical error during
//   that close is answered with ignore, so it cannot hide the error being raised.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "files/name_resolution.h"
#include "runtime/errors.h"
#include "platform/machine.h"

namespace kelvn {

inline constexpr std::uint16_t file_buffer_size = 512;

class OutputFiles {
 public:
  OutputFiles(DosFiles& dos, ErrorSink& errors);
  // The DOS version read at start decides whether the extended error can be asked for.
  void set_dos_version(DosVersion v) { dos_version_ = v; }

  // Opens `name` for output as `number`.
  void open_for_output(std::string_view name, std::int16_t number);
  // The next print_line goes to file `number`; raises 52 when it is not open.
  void select(std::int16_t number);
  // True while a file is selected for the next print_line.
  bool selected() const { return selected_ >= 0; }
  // The file branch of print_line: the bytes, CR LF; then the selection ends.
  void print_line(std::string_view text);
  // Drops the selection without printing (a statement abandoned by an error).
  void clear_selection() { selected_ = -1; }
  // Closes each listed number that is open; an empty list closes every open file.
  void close_files(std::span<const std::int16_t> numbers);
  // Closes every open file (the end sequence).
  void close_all();
  // True when at least one file is open.
  bool any_open() const;

  // The critical-error handler: chooses the run-time error and raises it, except in the
  // nested case, which answers ignore.
  CriticalResponse critical_error(const CriticalError& e);

 private:
  struct OpenFile {
    bool open = false;
    std::uint8_t number = 0;
    Handle handle = 0;
    bool handle_open = false;  // false once the handle has been handed to DOS's close
    bool truncate_pending = false;
    std::uint16_t count = 0;
    std::uint8_t buffer[file_buffer_size] = {};
    ResolvedPath path;
  };
  // This program never has more than one file open; the table allows a few.
  static constexpr int max_open_files = 4;

  OpenFile* find(std::int16_t number);
  OpenFile* find_path(std::string_view path);
  OpenFile* free_record();
  Handle open_existing_or_create(const ResolvedName& name);
  Handle create_and_reopen(const ResolvedName& name);
  // The calls of the open sequence: the first open, the create, the open after the create.
  enum class OpenStep : std::uint8_t { open, create, reopen };
  // Raises the run-time error of a failed call of the open sequence; returns only when the
  // file is missing at the first open and is to be created.
  void open_failed(OpenStep step, DosError error);
  [[noreturn]] void access_denied();
  void add_record(std::uint8_t number, Handle handle, const ResolvedName& name);
  void put_byte(OpenFile& f, std::uint8_t b);
  void write_out(OpenFile& f);
  void write_block(OpenFile& f, const std::uint8_t* bytes, std::uint16_t count);
  void close_one(OpenFile& f);
  void release(OpenFile& f);
  bool extended_is_sharing();
  bool can_ask_extended() const { return dos_version_.major >= 3; }
  [[noreturn]] void write_failure();
  [[noreturn]] void fail(std::uint16_t number);

  DosFiles& dos_;
  ErrorSink& errors_;
  DosVersion dos_version_{3, 30};
  int selected_ = -1;                // index into files_, or -1
  OpenFile* in_progress_ = nullptr;  // the file being closed or released
  bool nesting_guard_ = false;       // set while the handler resets the disks
  bool releasing_ = false;           // set while a released file's handle is closed
  bool sharing_violation_ = false;
  OpenFile files_[max_open_files];
};

}  // namespace kelvn
