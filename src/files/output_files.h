// Sequential output text files under file numbers 1 to 255.
//
// open_for_output resolves the name, opens an existing file (or creates a missing one) by the
// DOS sequence, and keeps a 512-byte buffer that is written out only when a further byte
// arrives; an existing file is cut at the first write-out by a zero-byte write. print_line
// appends a line and CR LF to the selected file; close writes out what is left. Every DOS
// failure becomes its run-time error; a critical error during a DOS call of this module is turned
// into one by critical_error().
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "lifetime/errors.h"
#include "platform/machine.h"

namespace kelvn {

inline constexpr std::uint16_t file_buffer_size = 512;
inline constexpr std::uint16_t max_resolved_path = 129;

class OutputFiles {
 public:
  OutputFiles(Machine& machine, ErrorSink& errors);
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
    bool truncate_pending = false;
    std::uint16_t count = 0;
    std::uint8_t buffer[file_buffer_size] = {};
    char path[max_resolved_path + 1] = {};
  };
  // This program never has more than one file open; the table allows a few.
  static constexpr int max_open_files = 4;

  OpenFile* find(std::int16_t number);
  void put_byte(OpenFile& f, std::uint8_t b);
  void write_out(OpenFile& f);
  void close_one(OpenFile& f);
  void release(OpenFile& f);
  [[noreturn]] void write_failure();

  Machine& machine_;
  ErrorSink& errors_;
  DosVersion dos_version_{3, 30};
  int selected_ = -1;             // index into files_, or -1
  OpenFile* in_progress_ = nullptr;  // the file being closed or released
  bool in_progress_handle_open_ = false;
  Handle in_progress_handle_ = 0;    // the handle the open is just closing
  bool nesting_guard_ = false;
  bool sharing_violation_ = false;
  OpenFile files_[max_open_files];
};

}  // namespace kelvn
