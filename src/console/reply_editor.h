// The reply editor: reads one reply line from the keyboard (or redirected standard input),
// lets the operator edit it on the screen right after the prompt, and gives it back at Enter.
//
// Keys are fed one per call to small editing commands over one state struct, listed in one
// table (console/editing_commands.h). Ctrl-C and Ctrl-Break end the program through the break
// report; redirected input that ends before Enter raises error 62.
//
// Contract:
// - The reply begins at the cursor; a prompt that ended in the last column moves it to column 1
//   of the next row first.
// - After every key the screen shows the line: it is written again from the first changed
//   position, blanks cover what it lost, and the cursor stands at the editing position, in the
//   shape of the mode while a key is awaited and hidden otherwise.
// - With both standard input and output redirected nothing is echoed and the cursor stays put;
//   there (where words are 64 bits wide) a plain reply is taken whole from the run of input,
//   and the keys of any other run are acted on together up to the first that leaves the editor
//   something to do, with the same line, bells and marks as key by key.
// - With standard output redirected the finished reply goes to it as bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/editing_commands.h"
#include "console/screen.h"
#include "runtime/errors.h"
#include "platform/code_paths.h"
#include "platform/machine.h"

namespace kelvn {

class ReplyEditor {
 public:
  // Keys come from `keyboard`; a redirected reply is read from standard input through `handles`.
  ReplyEditor(Keyboard& keyboard, DosHandles& handles, Screen& screen, ErrorSink& errors);
  // Chooses the BIOS keyboard functions (the enhanced set where start-up found it).
  void set_enhanced_keyboard(bool enhanced) { enhanced_ = enhanced; }
  // Reads one reply; returns when Enter ends it.
  void edit_reply(ReplyLine& out);
  // On a host, a plain reply from redirected input to redirected output read, written and its
  // row ended, as edit_reply and a line feed would; false, with nothing taken or written, for
  // any other reply, which edit_reply then reads.
  bool edit_plain_reply_row(ReplyLine& out);
  // True while the function-key line is shown on the bottom line (Ctrl-T).
  bool function_key_line_shown() const { return function_keys_shown_; }

 private:
  struct ScreenPlace {
    int row;
    int column;
  };

  void begin();
  KeyAction next_key();
  KeyAction next_input_byte();
  bool read_input_run();
  void take_input_run();
  // A plain reply (see take_plain_reply) at the start of redirected input with nothing echoed,
  // taken before any editing state is set up; false leaves the input to edit_quietly.
  bool take_plain_reply(ReplyLine& out);
  // The reply from redirected input with nothing echoed.
  void edit_quietly(ReplyLine& out);
  void ring_bells();
  Key wait_for_key();
  void carry_out();
  [[noreturn]] void end_of_input();
  // The echo: the changed part of the line, the blanks, then the cursor.
  void show_changes();
  void place_at_cursor();
  ScreenPlace place_of(std::uint16_t index) const;
  void go_to(std::uint16_t index);
  void follow_scrolls();
  void switch_function_key_line();
  CursorShape shape() const;

  Keyboard& keyboard_;
  DosHandles& handles_;
  Screen& screen_;
  ErrorSink& errors_;
  bool enhanced_ = false;
  bool function_keys_shown_ = false;
  // The reply being edited; kept here rather than on the small stack of a DOS program.
  EditState state_{};
  bool echo_ = true;
  int start_row_ = 1;  // may go above row 1 when a long reply scrolls the text area
  int start_column_ = 1;
  std::uint16_t shown_length_ = 0;
  std::uint16_t scrolls_seen_ = 0;
  // Redirected input that the machine handed out as a run and the editor has not yet taken. A
  // host that reads ahead hands out long runs, so that a long line goes by in few of them; the
  // DOS build takes a byte per DOS call anyway.
  static constexpr std::size_t input_run_capacity = hosted_fast_paths ? 16384 : 256;
  std::uint8_t input_run_[input_run_capacity];  // only bytes below input_end_ are ever read
  std::uint16_t input_next_ = 0;
  std::uint16_t input_end_ = 0;
};

}  // namespace kelvn
