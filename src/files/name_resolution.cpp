// File name resolution: devices, the drive, the current directory, and the character rules of
// the components.
#include "files/name_resolution.h"

#include <array>

namespace kelvn {

namespace {

// The devices a name can stand for when its fifth character is a colon.
constexpr std::array<std::string_view, 9> device_list = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                         "LPT1", "LPT2", "LPT3", "PIPE"};

// Bytes that no component may hold besides the control bytes.
constexpr std::string_view forbidden_bytes = "\"+,:;<=>[]|";

constexpr char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr bool is_separator(char c) { return c == '\\' || c == '/'; }

constexpr bool is_forbidden(char c) {
  if (static_cast<unsigned char>(c) < 32) return true;
  return forbidden_bytes.find(c) != std::string_view::npos;
}

// The path while it is built, with what the character rules need to know of the component
// being copied.
struct Builder {
  DosFiles& dos;
  ErrorSink& errors;
  char* path;
  std::uint8_t length = 0;
  std::uint8_t root = 0;             // length of "X:\", below which nothing is dropped
  std::uint8_t component_start = 0;  // where the component being copied begins
  std::uint8_t dots = 0;             // dots seen in that component
  bool wildcard = false;             // "*" or "?" seen in that component
};

[[noreturn]] void fail(ErrorSink& errors, std::uint16_t number) { errors.raise(number); }

[[noreturn]] void bad_name(Builder& b) { fail(b.errors, err::bad_file_name); }

// Appends one character; the path may never grow past 129 characters.
void append(Builder& b, char c) {
  if (b.length >= max_resolved_name) bad_name(b);
  b.path[b.length++] = c;
}

std::string_view component(const Builder& b) {
  return {b.path + b.component_start, static_cast<std::size_t>(b.length - b.component_start)};
}

void start_component(Builder& b) {
  b.component_start = b.length;
  b.dots = 0;
  b.wildcard = false;
}

// Drops the ".." being finished and the component before it, leaving the path ending in the
// separator that preceded that component. At the root there is nothing to drop.
void drop_parent(Builder& b) {
  b.length = b.component_start;  // now ends with the separator before ".."
  if (b.length <= b.root) bad_name(b);
  std::uint8_t cut = static_cast<std::uint8_t>(b.length - 1);
  while (cut > b.root && !is_separator(b.path[cut - 1])) --cut;
  b.length = cut;
}

// A separator ends the component before it: "." and ".." go away, anything else stays.
void finish_with_separator(Builder& b, char separator) {
  const std::string_view c = component(b);
  if (c == ".") {
    b.length = b.component_start;
  } else if (c == "..") {
    drop_parent(b);
  } else {
    append(b, separator);
  }
  start_component(b);
}

// A dot may open a component as "." or "..", or separate a name from its extension once.
void copy_dot(Builder& b) {
  const std::string_view c = component(b);
  const bool leading = c.empty() || c == ".";
  if (!leading && (c[0] == '.' || b.dots >= 1)) bad_name(b);
  ++b.dots;
  append(b, '.');
}

// Any other character of a component: "." and ".." must stand alone.
void copy_plain(Builder& b, char c) {
  if (is_forbidden(c)) bad_name(b);
  const std::string_view so_far = component(b);
  if (so_far == "." || so_far == "..") bad_name(b);
  if (c == '*' || c == '?') b.wildcard = true;
  append(b, upper(c));
}

void copy_character(Builder& b, char c) {
  if (is_separator(c)) {
    finish_with_separator(b, c);
  } else if (c == '.') {
    copy_dot(b);
  } else {
    copy_plain(b, c);
  }
}

// The name's last component: a trailing "." or ".." names a directory, which keeps its path
// without the closing separator (except the root's own).
void finish_last_component(Builder& b) {
  if (b.wildcard) bad_name(b);
  const std::string_view c = component(b);
  if (c != "." && c != "..") return;
  if (c == "..") {
    drop_parent(b);
  } else {
    b.length = b.component_start;
  }
  if (b.length > b.root && is_separator(b.path[b.length - 1])) --b.length;
}

// The drive's current directory as DOS reports it, with a backslash before and after it.
void copy_current_directory(Builder& b, std::uint8_t drive_number) {
  std::array<char, 65> directory{};
  if (!b.dos.current_directory(drive_number, std::span<char, 65>(directory)).ok())
    fail(b.errors, err::device_unavailable);
  append(b, '\\');
  for (std::size_t i = 0; i < 64 && directory[i] != 0; ++i) append(b, directory[i]);
  if (!is_separator(b.path[b.length - 1])) append(b, '\\');
}

}  // namespace

bool is_device_name(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return false;
  for (const std::string_view device : device_list) {
    bool same = true;
    for (std::size_t i = 0; i < 4; ++i) same = same && upper(name[i]) == device[i];
    if (same) return true;
  }
  return false;
}

void resolve_name(DosFiles& dos, ErrorSink& errors, std::string_view name, ResolvedName& out) {
  out = ResolvedName{};
  if (name.empty()) fail(errors, err::bad_file_name_or_number);
  if (is_device_name(name)) {
    out.device = true;
    return;
  }
  Builder b{dos, errors, out.path.chars};
  char drive = 0;
  if (name.size() >= 2 && name[1] == ':') {
    drive = upper(name[0]);
    name.remove_prefix(2);
  } else {
    drive = static_cast<char>('A' + dos.current_drive());
  }
  append(b, drive);
  append(b, ':');
  b.root = 3;
  if (name.empty() || !is_separator(name[0])) {
    // DOS numbers drives from 1 for A: here; a non-letter gives a number DOS refuses.
    copy_current_directory(b, static_cast<std::uint8_t>(drive - 'A' + 1));
  } else {
    append(b, name[0]);
    name.remove_prefix(1);
  }
  start_component(b);
  for (const char c : name) copy_character(b, c);
  finish_last_component(b);
  out.path.length = b.length;
  out.path.chars[b.length] = 0;
}

}  // namespace kelvn
