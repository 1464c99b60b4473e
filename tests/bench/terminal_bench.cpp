// What the terminal front end costs: bytes sent and time taken for typing one character into
// a reply, for the letter in a row's last column and for erasing a short reply, for a scroll of
// the text area, and for a whole screen; what each present adds for the end by a signal; and
// the key decoder's speed.
// The figure that matters is bytes_per_update: typing sends a few bytes, not a screen.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/posix/key_decoder.h"
#include "platform/posix/presenter.h"

namespace {

using kelvn::Cell;
using kelvn::CursorPos;
using kelvn::CursorShape;
using kelvn::DisplayBuffer;
using namespace kelvn::posix;

constexpr CursorShape overwrite{7, 7};

void write_text(DisplayBuffer& d, int row, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    d.put(row, static_cast<int>(i), Cell{static_cast<std::uint8_t>(text[i]), 7});
}

// The screen of a run up to the BBS name prompt.
void dialogue_screen(DisplayBuffer& d) {
  d.reset(80, 25);
  write_text(d, 0, "Kelvane Easy Configuration v1.00");
  write_text(d, 1, "Copyright (C) The Kelvane Authors. All rights reserved.");
  write_text(d, 3, "- KELVN.CFG Options -");
  write_text(d, 5, "Enter the BBS name     : ");
}

// Typing into the reply: one character and the cursor move per update.
void BM_TypeOneCharacter(benchmark::State& state) {
  DisplayBuffer d;
  dialogue_screen(d);
  std::string sent;
  Ecma48 out(sent);
  Presenter p({24, 80});
  p.present(d, {5, 25}, overwrite, out);
  std::size_t bytes = 0;
  std::uint64_t updates = 0;
  int column = 25;
  for (auto _ : state) {
    sent.clear();
    d.put(5, column, Cell{static_cast<std::uint8_t>('a' + column % 26), 7});
    column = column == 78 ? 25 : column + 1;
    if (column == 25) {
      // A full row: erase the reply, as Esc does, and start again.
      for (int c = 25; c < 80; ++c) d.put(5, c, Cell{' ', 7});
    }
    p.present(d, {5, static_cast<std::uint8_t>(column)}, overwrite, out);
    bytes += sent.size();
    ++updates;
  }
  state.counters["bytes_per_update"] =
      static_cast<double>(bytes) / static_cast<double>(updates ? updates : 1);
}
BENCHMARK(BM_TypeOneCharacter);

// What each present adds for a signal that ends the process: the moves to a clean row below
// the screen, worked out afresh, against the typing update above.
void BM_CleanRowBytesAfterAPresent(benchmark::State& state) {
  DisplayBuffer d;
  dialogue_screen(d);
  std::string sent;
  Ecma48 out(sent);
  Presenter p({24, 80});
  p.present(d, {5, 25}, overwrite, out);
  for (auto _ : state) {
    std::string below;
    Ecma48 moves(below);
    p.step_below(d, {5, 25}, moves);
    benchmark::DoNotOptimize(below.data());
  }
}
BENCHMARK(BM_CleanRowBytesAfterAPresent);

// The bytes that bring the reply's row from one state to the next, counted exactly.
void bytes_for_edit(benchmark::State& state, const std::string& before, CursorPos before_cursor,
                    const std::string& after, CursorPos after_cursor) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    DisplayBuffer d;
    dialogue_screen(d);
    write_text(d, 5, before);
    std::string sent;
    Ecma48 out(sent);
    Presenter p({24, 80});
    p.present(d, before_cursor, overwrite, out);
    sent.clear();
    write_text(d, 5, after + std::string(80 - after.size(), ' '));
    p.present(d, after_cursor, overwrite, out);
    bytes = sent.size();
    benchmark::DoNotOptimize(sent.data());
  }
  state.counters["bytes_per_update"] = static_cast<double>(bytes);
}

const std::string prompt = "Enter the BBS name     : ";

// One typed character in the middle of a reply.
void BM_BytesForOneTypedCharacter(benchmark::State& state) {
  bytes_for_edit(state, prompt + "North Sta", {5, 34}, prompt + "North Star", {5, 35});
}
BENCHMARK(BM_BytesForOneTypedCharacter);

// The letter that fills the row's last column: the cursor goes on to the next row.
void BM_BytesForTheLastColumn(benchmark::State& state) {
  const std::string reply(54, 'n');
  bytes_for_edit(state, prompt + reply, {5, 79}, prompt + reply + "x", {6, 0});
}
BENCHMARK(BM_BytesForTheLastColumn);

// Esc at a 10-character reply.
void BM_BytesForErasingAShortReply(benchmark::State& state) {
  bytes_for_edit(state, prompt + "North Star", {5, 35}, prompt, {5, 25});
}
BENCHMARK(BM_BytesForErasingAShortReply);

// A line feed at the bottom of the text area: the terminal scrolls its region, then one row.
void BM_ScrollTextArea(benchmark::State& state) {
  DisplayBuffer d;
  d.reset(80, 25);
  for (int r = 0; r < 24; ++r)
    write_text(d, r, "Use [1] DOOR.SYS  ... or ... [2] DORINFO1.DEF " + std::to_string(r));
  std::string sent;
  Ecma48 out(sent);
  Presenter p({25, 80});
  p.present(d, {23, 0}, overwrite, out);
  std::size_t bytes = 0;
  std::uint64_t updates = 0;
  for (auto _ : state) {
    sent.clear();
    d.scroll_up(0, 23, 0, 79, 7, 1);
    p.scrolled(d, 0, 23, 1, out);
    write_text(d, 23, "Your choice: " + std::to_string(updates % 10));
    p.present(d, {23, 14}, overwrite, out);
    bytes += sent.size();
    ++updates;
  }
  state.counters["bytes_per_update"] =
      static_cast<double>(bytes) / static_cast<double>(updates ? updates : 1);
}
BENCHMARK(BM_ScrollTextArea);

// Every cell changed: what a full redraw costs, for comparison.
void BM_WholeScreen(benchmark::State& state) {
  DisplayBuffer d;
  d.reset(80, 25);
  std::string sent;
  Ecma48 out(sent);
  Presenter p({25, 80});
  p.present(d, {0, 0}, overwrite, out);
  std::size_t bytes = 0;
  std::uint64_t updates = 0;
  for (auto _ : state) {
    sent.clear();
    const auto ch = static_cast<std::uint8_t>('A' + updates % 26);
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) d.put(r, c, Cell{ch, 7});
    p.present(d, {0, 0}, overwrite, out);
    bytes += sent.size();
    ++updates;
  }
  state.counters["bytes_per_update"] =
      static_cast<double>(bytes) / static_cast<double>(updates ? updates : 1);
}
BENCHMARK(BM_WholeScreen);

// Decoding a burst of typing with cursor keys in it.
void BM_DecodeKeys(benchmark::State& state) {
  const std::string burst = "North Star BBS\x1b[D\x1b[1;5D\x1b[2~x\x1b[F\x1b[3~\xc3\xa9\r";
  const std::span<const std::uint8_t> all(reinterpret_cast<const std::uint8_t*>(burst.data()),
                                          burst.size());
  std::size_t keys = 0;
  for (auto _ : state) {
    std::span<const std::uint8_t> rest = all;
    while (!rest.empty()) {
      const Decoded k = decode_key(rest, true, true);
      benchmark::DoNotOptimize(k);
      rest = rest.subspan(k.length ? k.length : rest.size());
      ++keys;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(keys));
}
BENCHMARK(BM_DecodeKeys);

}  // namespace

BENCHMARK_MAIN();
