// The command line, shared by every host's entry.
//
// The dialogue takes no arguments: a run without any, or with arguments that are not options,
// is the dialogue as ever. An option is an argument that starts with '-' (and on DOS and Windows
// also one that starts with '/'). The options in the table below print the usage or the version
// and end the program with nothing else done; any other option is refused, before any file is
// touched, with a line that names it and the usage on standard error. The first option decides;
// the arguments after it are not looked at.
//
// The texts are handed to the host's writer as a few pieces, already with the host's line ends,
// which it writes one after another and whose failed write it tells by the exit code. They are
// constants made at compile time, so that the DOS executable carries only its own texts and a short
// loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#ifndef KELVN_VERSION
#define KELVN_VERSION "unknown"
#endif

namespace kelvn {

enum class CommandAction : std::uint8_t {
  run,      // no option: the dialogue
  usage,    // the usage on standard output, exit code 0
  version,  // the version, copyright and licence on standard output, exit code 0
  refuse,   // the refusal and the usage on standard error, exit code 2
};

// What a whole command line asks for, and the option that decided it.
struct CommandChoice {
  CommandAction action = CommandAction::run;
  std::string_view option;
};

struct CommandOption {
  std::string_view name;
  CommandAction action;
  bool slash_form;  // an option only where '/' starts options (DOS and Windows)
};

inline constexpr CommandOption command_options[] = {
    {"/?", CommandAction::usage, true},            // DOS's and Windows's own way of asking
    {"-h", CommandAction::usage, false},           // the short form most programs know
    {"-?", CommandAction::usage, false},           // the DOS form with the Unix dash
    {"--help", CommandAction::usage, false},       // the GNU long form
    {"--version", CommandAction::version, false},  // the GNU long form
};

// The exit codes of the options' ends.
inline constexpr std::uint8_t command_exit_written = 0;
inline constexpr std::uint8_t command_exit_write_failed = 1;
inline constexpr std::uint8_t command_exit_refused = 2;

// The exit code once the text of `action` has been written, or has failed to be: a refusal is
// told by its own code whether or not its text reached standard error.
constexpr std::uint8_t command_exit_code(CommandAction action, bool written) {
  if (action == CommandAction::refuse) return command_exit_refused;
  return written ? command_exit_written : command_exit_write_failed;
}

namespace command_text_detail {

// The parts joined into one array at compile time, with one terminating zero.
template <std::size_t... N>
consteval std::array<char, (N + ...) - sizeof...(N) + 1> join(const char (&... parts)[N]) {
  std::array<char, (N + ...) - sizeof...(N) + 1> out{};
  std::size_t at = 0;
  ((([&] {
     for (std::size_t i = 0; i + 1 < N; ++i) out[at++] = parts[i];
   }())),
   ...);
  return out;
}

template <std::size_t N>
consteval std::size_t line_feeds(const std::array<char, N>& text) {
  std::size_t count = 0;
  for (char c : text) count += c == '\n' ? 1 : 0;
  return count;
}

// The text with DOS's line ends.
template <std::size_t Out, std::size_t N>
consteval std::array<char, Out> with_cr_lf(const std::array<char, N>& text) {
  std::array<char, Out> out{};
  std::size_t at = 0;
  for (char c : text) {
    if (c == '\n') out[at++] = '\r';
    out[at++] = c;
  }
  return out;
}

// A text as a host writes it: as it stands, or with DOS's line ends.
template <bool Dos, const auto& Text>
inline constexpr auto host_text = [] {
  if constexpr (Dos) return with_cr_lf<Text.size() + line_feeds(Text)>(Text);
  else return Text;
}();

template <bool Dos, const auto& Text>
constexpr std::string_view view() {
  return {host_text<Dos, Text>.data(), host_text<Dos, Text>.size() - 1};
}

inline constexpr char usage_head[] =
    "Usage: kelvncfg [--help | --version]\n"
    "Asks for the door's settings, then writes KELVN.CFG and KELVN.BAT here.\n";
inline constexpr char help_dash[] = "  -h, -?, --help      show this text and exit\n";
inline constexpr char help_slash[] = "  /?, -h, -?, --help  show this text and exit\n";
inline constexpr char version_line[] = "  --version           show the version and exit\n";

// A refusal's end: the quote that closes the option it names, then the usage. The usage alone is
// the same text past its first line end, so that a host carries the usage once.
inline constexpr auto refusal_end_dash = join("'\n", usage_head, help_dash, version_line);
inline constexpr auto refusal_end_slash = join("'\n", usage_head, help_slash, version_line);
// The version, LICENSE's copyright line (the release tests hold it to that) and the licence.
inline constexpr auto version =
    join("kelvncfg " KELVN_VERSION
         "\n"
         "Copyright (c) 2026 the kelvncfg developers\n"
         "Free software under the MIT licence. There is NO WARRANTY.\n");

}  // namespace command_text_detail

// The texts of a host with DOS's conventions ('/' starts options too, CR LF ends lines: DOS and
// Windows) or without them.
template <bool Dos>
struct CommandTexts {
  static constexpr std::string_view refusal_end = [] {
    if constexpr (Dos)
      return command_text_detail::view<true, command_text_detail::refusal_end_slash>();
    else return command_text_detail::view<false, command_text_detail::refusal_end_dash>();
  }();
  static constexpr std::string_view usage = refusal_end.substr(refusal_end.find('\n') + 1);
  static constexpr std::string_view version =
      command_text_detail::view<Dos, command_text_detail::version>();
  // The last piece of the text of each action after run, in the order of CommandAction.
  static constexpr std::string_view closing[] = {usage, version, refusal_end};
  static_assert(static_cast<int>(CommandAction::usage) == 1 &&
                    static_cast<int>(CommandAction::version) == 2 &&
                    static_cast<int>(CommandAction::refuse) == 3,
                "closing follows CommandAction");
  static_assert(!usage.empty() && !version.empty(), "no text hands its writer an empty piece");
};

// Folds the arguments into one choice, one argument at a time.
class CommandLine {
 public:
  explicit constexpr CommandLine(bool slash_options) : slash_options_(slash_options) {}

  constexpr void take(std::string_view argument) {
    if (choice_.action == CommandAction::run && is_option(argument))
      choice_ = {known(argument), argument};
  }

  constexpr const CommandChoice& choice() const { return choice_; }

 private:
  constexpr bool is_option(std::string_view argument) const {
    if (argument.empty()) return false;
    return argument[0] == '-' || (slash_options_ && argument[0] == '/');
  }

  constexpr CommandAction known(std::string_view argument) const {
    for (const CommandOption& row : command_options)
      if (row.name == argument && (slash_options_ || !row.slash_form)) return row.action;
    return CommandAction::refuse;
  }

  bool slash_options_;
  CommandChoice choice_;
};

// Hands `put` the text of a choice other than run, piece by piece, for standard output (usage,
// version) or standard error (refuse, the option named within the text); `put` takes a
// std::string_view and returns false once a write has failed, which ends the text. No piece is
// empty: the texts are not, and an option has at least its '-' or '/'.
template <bool Dos, typename Put>
constexpr bool put_command_text(const CommandLine& line, Put&& put) {
  using Texts = CommandTexts<Dos>;
  const CommandChoice& choice = line.choice();
  // A refusal names the option before its end; every text closes with one piece of its own.
  if (choice.action == CommandAction::refuse &&
      !(put("kelvncfg: unknown option '") && put(choice.option)))
    return false;
  return put(Texts::closing[static_cast<std::uint8_t>(choice.action) - 1]);
}

}  // namespace kelvn
