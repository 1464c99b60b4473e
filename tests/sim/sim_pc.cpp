// The simulated PC: every service of the machine interface over in-memory state, logged.
#include "sim_pc.h"

#include "platform/teletype.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

// Each char goes through unsigned char first, because toupper is undefined for negative values
// other than EOF, which a char above 127 could become.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The mask keeps the low 16 bits, so the text is exactly four digits and fits the buffer: 7 gives
// "0007".
std::string hex4(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFFu);
  return b;
}

// Run ends that are not the program's own terminate.
constexpr int exit_dos1 = -1;         // the DOS 1 terminate, which has no exit code
// These codes are negative so that they cannot be mistaken for a code given to terminate, which is
// 0 to 255.
constexpr int exit_returned = -2;     // the program function returned
constexpr int exit_out_of_keys = -3;  // the program waited for a key the script lacked

// Thrown by every end of a run and caught only by SimPc::run. It derives from nothing, so no
// handler for std::exception in a test or a library can swallow it on the way.
struct RunEnded {
  // What run returns: the program's own code, 2 after dos_abort, or one of the negative constants
  // above.
  int code;
};

}  // namespace

// Gives each vector its own recognisable address, F000:4n, so vector 24h starts as F000:0090. The
// counter is an int because an 8-bit one would wrap at 255 and the loop would not end.
SimPc::SimPc() {
  for (int n = 0; n < 256; ++n)
    vectors[static_cast<std::uint8_t>(n)] = FarPtr{0xF000, static_cast<std::uint16_t>(n * 4)};
}

// Takes effect once, at the first run, so the size, cursor and vectors set up before then are
// used. Later runs go on with the screen, vectors and files the previous one left. The copy of the
// vectors is what dos_abort restores from.
void SimPc::power_on() {
  if (powered_) return;
  powered_ = true;
  buffer.reset(columns, rows);
  cursor = start_cursor;
  shape = start_shape;
  vectors_at_start = vectors;
}

// The program may end deep inside a service, by a RunEnded that unwinds to here, or simply return,
// which leaves exit_returned in place. Other exceptions pass through to the caller.
int SimPc::run(const std::function<void()>& program) {
  power_on();
  in_run_ = true;
  int code = exit_returned;
  try {
    program();
  } catch (const RunEnded& end) {
    code = end.code;
  }
  in_run_ = false;
  return code;
}

// Services note a call before they carry it out, so the log also shows the call that failed or
// ended the run.
void SimPc::note(const std::string& name, const std::string& detail) {
  log.push_back({name, detail});
}
void SimPc::note(Call call) { log.push_back(std::move(call)); }

// Rows count from 1 here and from 0 in the buffer. Only trailing blanks are cut, so a row of
// blanks gives an empty string.
std::string SimPc::row_text(int row) const {
  std::string s;
  for (int c = 0; c < buffer.columns(); ++c) s += static_cast<char>(buffer.at(row - 1, c).ch);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Blank rows keep their line feed, so a line's place in the text still tells its row.
std::string SimPc::screen_text() const {
  std::string s;
  for (int r = 1; r <= buffer.rows(); ++r) s += row_text(r) + "\n";
  return s;
}

// The path is brought to the form of key_of before the lookup, so entries of files must be stored
// upper case and with backslashes. An empty file gives an empty string, a missing one nullopt.
std::optional<std::string> SimPc::file(const std::string& path) const {
  const auto it = files.find(key_of(path));
  if (it == files.end()) return std::nullopt;
  return it->second.bytes;
}

std::vector<Call> SimPc::calls(const std::string& name) const {
  std::vector<Call> out;
  for (const auto& c : log)
    if (c.name == name) out.push_back(c);
  return out;
}

// A carriage return becomes the Enter key with its scan code; other characters get scan code 0.
// Reading them as unsigned char keeps those above 127 in the range 128 to 255.
Typed::Typed(std::string_view text) {
  for (const unsigned char ch : text) keys.push_back(ch == '\r' ? Key{0x0D, 0x1C} : Key{ch, 0});
}

// ---- DOS ------------------------------------------------------------------------------------

kelvn::DosVersion SimPc::dos_version() {
  note("dos_version", std::to_string(dos.major) + "." + std::to_string(dos.minor));
  return dos;
}

// Asking for too much is not an error here: the caller gets what there is and must compare. With
// 1000 paragraphs of memory, a request for 4096 returns 1000.
Result<std::uint16_t> SimPc::resize_memory(std::uint16_t paragraphs) {
  const std::uint16_t granted = std::min(paragraphs, memory_paragraphs);
  note({.name = "resize_memory",
        .detail = std::to_string(paragraphs) + " -> " + std::to_string(granted),
        .count = paragraphs});
  return granted;
}

FarPtr SimPc::get_vector(std::uint8_t number) {
  note({.name = "get_vector", .detail = hex4(number), .vector = number});
  return vectors[number];
}

void SimPc::set_vector(std::uint8_t number, FarPtr value) {
  note({.name = "set_vector",
        .detail = hex4(number) + " " + hex4(value.segment) + ":" + hex4(value.offset),
        .vector = number,
        .value = value});
  vectors[number] = value;
}

bool SimPc::get_break() {
  note("get_break", break_on ? "on" : "off");
  return break_on;
}

void SimPc::set_break(bool on) {
  note("set_break", on ? "on" : "off");
  break_on = on;
}

// The two standard handles are answered from the redirection flags before the table of opened
// files is looked at; a number found in neither is invalid.
Result<std::uint16_t> SimPc::device_info(Handle h) {
  note({.name = "device_info", .detail = std::to_string(h), .handle = h});
  if (h == kelvn::stdin_handle)
    return static_cast<std::uint16_t>(stdin_is_console ? kelvn::device_info::console
                                                       : kelvn::device_info::file_on_c);
  if (h == kelvn::stdout_handle)
    return static_cast<std::uint16_t>(stdout_is_console ? kelvn::device_info::console
                                                        : kelvn::device_info::file_on_c);
  if (handles_.count(h)) return static_cast<std::uint16_t>(0x0002);
  return DosError::invalid_handle;
}

// Changes the screen without a log entry; the services that call it have already noted theirs.
void SimPc::teletype(std::uint8_t ch) { kelvn::teletype(buffer, cursor, ch); }

// console_out and the bell count record every byte, redirected or not. The screen changes only
// when standard output is the console; otherwise the byte goes to stdout_bytes.
void SimPc::direct_console_output(std::uint8_t ch) {
  note("direct_console_output", hex4(ch));
  console_out += static_cast<char>(ch);
  if (ch == 7) ++bells;
  if (!stdout_is_console) {
    stdout_bytes += static_cast<char>(ch);
    return;
  }
  teletype(ch);
}

void SimPc::flush_keyboard() {
  note({.name = "flush_keyboard",
        .detail = std::to_string(keys.size()) + " discarded",
        .count = keys.size()});
  keys.clear();
}

// Keys typed ahead are lost, so the answer has to come from keys_after_flush. When that is empty
// the answer is Enter, and the run goes on, unlike in read_key.
std::uint8_t SimPc::flush_and_read_key() {
  note({.name = "flush_and_read_key",
        .detail = std::to_string(keys.size()) + " discarded",
        .count = keys.size()});
  keys.clear();
  if (keys_after_flush.empty()) return 0x0D;
  const Key k = keys_after_flush.front();
  keys_after_flush.pop_front();
  return k.ch;
}

// The position lasts from call to call. With 5 bytes of input and room for 4, successive reads
// return 4, 1 and then 0, which is the end of the input.
Result<std::uint16_t> SimPc::read(Handle h, std::span<std::uint8_t> into) {
  if (h != kelvn::stdin_handle) {
    note({.name = "read", .detail = std::to_string(h) + " invalid", .handle = h});
    return DosError::invalid_handle;
  }
  std::size_t n = 0;
  while (n < into.size() && stdin_position_ < stdin_bytes.size())
    into[n++] = static_cast<std::uint8_t>(stdin_bytes[stdin_position_++]);
  note({.name = "read",
        .detail = "0 " + std::to_string(into.size()) + " -> " + std::to_string(n),
        .count = into.size()});
  return static_cast<std::uint16_t>(n);
}

// The checks run in a fixed order: standard output, unknown handle, read-only handle, write
// protection, planned fault, free space. The first that applies decides, and the file changes only
// after all of them.
Result<std::uint16_t> SimPc::write(Handle h, std::span<const std::uint8_t> bytes) {
  // No copy of the bytes is held: a critical error below ends the run by a jump over this frame.
  const char* data = reinterpret_cast<const char*>(bytes.data());
  // An opened file that has this handle number takes precedence over the screen.
  if (h == kelvn::stdout_handle && !handles_.count(h)) {
    note({.name = "write",
          .detail = "1 " + std::to_string(bytes.size()),
          .handle = h,
          .count = bytes.size()});
    if (stdout_is_console) {
      for (std::uint8_t c : bytes) teletype(c);
    } else {
      stdout_bytes.append(data, bytes.size());
    }
    return static_cast<std::uint16_t>(bytes.size());
  }
  const auto it = handles_.find(h);
  if (it == handles_.end()) {
    note({.name = "write",
          .detail = std::to_string(h) + " invalid",
          .handle = h,
          .count = bytes.size()});
    return DosError::invalid_handle;
  }
  OpenHandle& oh = it->second;
  note({.name = "write",
        .detail = oh.path + " " + std::to_string(bytes.size()),
        .handle = h,
        .path = oh.path,
        .count = bytes.size()});
  if (!oh.writable) {  // opened for reading only
    last_extended_ = kelvn::code_of(DosError::access_denied);
    return DosError::access_denied;
  }
  // raise_critical may end the run instead of returning. When it does return, the write has failed
  // and the file is as it was.
  if (write_protected) {
    raise_critical({0, true, 0x0800}, kelvn::code_of(DosError::write_protect));
    return DosError::fail_on_int24;
  }
  std::size_t allowed = bytes.size();
  // The handle's path is already in the form of key_of, which take_fault needs for its comparison.
  if (auto f = take_fault("write", oh.path)) {
    switch (f->kind) {
      case Fault::Kind::dos_error:
        last_extended_ = f->extended;
        return f->error;
      case Fault::Kind::critical:
        raise_critical(f->critical, f->extended, f->allowed);
        return DosError::fail_on_int24;
      case Fault::Kind::short_write:
        // A short write does not return here: it lowers the limit and goes on, so free space can
        // lower it further.
        allowed = std::min(allowed, f->bytes_left);
        break;
    }
  }
  // Without a value the disk has no limit. Asked for 10 bytes, with 6 left by a short write and 4
  // free, the write stores 4 and leaves 0 free.
  if (free_bytes) {
    allowed = std::min(allowed, *free_bytes);
    *free_bytes -= allowed;
  }
  // A handle holds the path and not the bytes, so two handles on one file see each other's writes.
  std::string& content = files[oh.path].bytes;
  if (bytes.empty()) {
    content.resize(oh.position);  // a write of zero bytes cuts the file here
    return static_cast<std::uint16_t>(0);
  }
  // The file must reach the end of the write first, since replace throws if the position lies past
  // the end. With 3 bytes, position 2 and 4 to write, the file grows to 6 and bytes 2 to 5 are
  // replaced.
  if (content.size() < oh.position + allowed) content.resize(oh.position + allowed);
  content.replace(oh.position, allowed, data, allowed);
  oh.position += allowed;
  // A full disk or a short write shows only as a count below the one asked for, not as an error.
  return static_cast<std::uint16_t>(allowed);
}

std::uint8_t SimPc::current_drive() {
  note("current_drive", std::string(1, static_cast<char>('A' + drive)));
  return drive;
}

// Drive numbers differ by one: the drive field counts A as 0, while cwd and the argument count A
// as 1 and keep 0 for the current drive. With drive at 2, an argument of 0 looks up entry 3. A
// drive without an entry is at its root, an empty string.
Result<kelvn::Unit> SimPc::current_directory(std::uint8_t d, std::span<char, 65> into) {
  note("current_directory", std::to_string(d));
  if (current_directory_fails) return DosError::invalid_drive;
  const std::uint8_t which = d == 0 ? static_cast<std::uint8_t>(drive + 1) : d;
  const auto it = cwd.find(which);
  const std::string dir = it == cwd.end() ? std::string() : it->second;
  // Clearing all 65 bytes and copying at most 64 leaves a terminating zero even after the longest
  // directory.
  std::memset(into.data(), 0, into.size());
  std::memcpy(into.data(), dir.data(), std::min<std::size_t>(dir.size(), 64));
  return kelvn::Unit{};
}

// DOS takes a slash for a backslash, so both name the same file.
std::string SimPc::key_of(const std::string& path) const {
  std::string key = upper(path);
  std::replace(key.begin(), key.end(), '/', '\\');
  return key;
}

// "C:\DIR\F" gives "C:\DIR", but "C:\F" keeps its backslash and gives "C:\", the name of the root.
// A bare file name gives an empty string, which must itself be in directories for create to accept
// the name.
std::string SimPc::parent_of(const std::string& path) const {
  const auto cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return "";
  if (cut == 2) return path.substr(0, 3);  // "C:\"
  return path.substr(0, cut);
}

// Brings the path to upper case and backslashes, so entries of directories must be stored that
// way.
bool SimPc::exists_dir(const std::string& path) const {
  std::string p = path;
  for (auto& c : p)
    if (c == '/') c = '\\';
  return directories.count(upper(p)) > 0;
}

// Finds the first planned fault that is due for this service and path; a fault without a path fits
// any. The path must come in the form of key_of.
std::optional<Fault> SimPc::take_fault(const std::string& service, const std::string& path) {
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (it->service != service) continue;
    if (!it->path.empty() && key_of(it->path) != path) continue;
    // Each fitting call uses up one skip, so a skip of 2 lets two calls pass and strikes the
    // third. The search goes on, and a later fault in the list can still strike the same call.
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    // Copied first, because erase makes the iterator invalid. A fault that is not once stays in
    // the list and strikes again.
    Fault f = *it;
    if (f.once) faults.erase(it);
    return f;
  }
  return std::nullopt;
}

// What DOS does with the answer `a` to a critical error with the answers `allowed`: from DOS 3.1
// on, ignore or retry that it does not allow becomes fail, and fail that it does not allow
// becomes abort; an older DOS knows only ignore, retry and abort.
static kelvn::CriticalResponse dos_takes(kelvn::CriticalAnswer a, std::uint8_t allowed,
                                         kelvn::DosVersion v) {
  using kelvn::CriticalResponse;
  // The cast carries the number over, so both enumerations must give the same answers the same
  // values. The caller keeps take_back away from here.
  auto r = static_cast<CriticalResponse>(a);
  if (!kelvn::dos_allows_by_bits(v))
    return r == CriticalResponse::ignore ? r : CriticalResponse::abort;
  // This test must come before the one for fail, since its result may need changing again: ignore,
  // with neither ignore nor fail allowed, becomes fail here and abort below.
  if (r == CriticalResponse::ignore && (allowed & kelvn::critical_allows::ignore) == 0)
    r = CriticalResponse::fail;
  if (r == CriticalResponse::fail && (allowed & kelvn::critical_allows::fail) == 0)
    r = CriticalResponse::abort;
  return r;
}

// Plays a critical error through vector 24h. It returns when there is no handler or the handler
// comes back, and throws when DOS would abort. After a return the file services report the failure
// themselves.
void SimPc::raise_critical(const kelvn::CriticalError& e, std::uint16_t extended,
                           std::uint8_t allowed) {
  note("critical_error", std::to_string(e.code));
  last_extended_ = extended;
  // Being registered as the sink is not enough: the vector must also point to the hook, so a
  // program that has put the old vector back is no longer called.
  if (sink == nullptr || vectors[0x24] != hook_address(kelvn::Hook::critical_error)) {
    note("dos_critical_question", "the program had no handler in vector 24h");
    return;
  }
  // The answer is worked out and recorded before the handler is called, because an abort must end
  // the run without the handler being reached.
  const kelvn::CriticalAnswer answer = kelvn::critical_answer(allowed, dos);
  critical_answers.push_back(answer);
  // Taking control back leaves DOS out of it; any answer that DOS turns into abort ends the run.
  if (answer != kelvn::CriticalAnswer::take_back &&
      dos_takes(answer, allowed, dos) == kelvn::CriticalResponse::abort)
    dos_abort();
  // The response is only logged; it does not alter what the service returns.
  const auto response = sink->critical_error(e);
  note("critical_response", std::to_string(static_cast<int>(response)));
}

// Ends the run as DOS does on abort: the terminate, break and critical error vectors go back to
// their values at power-on, and run returns 2. The log entry tells this from a program that itself
// ended with code 2.
void SimPc::dos_abort() {
  note("dos_abort", "");
  for (std::uint8_t n : {0x22, 0x23, 0x24}) vectors[n] = vectors_at_start[n];
  exit_code = 2;
  throw RunEnded{2};
}

// A planned fault comes before any look at the disk, so it can strike a file whether or not it
// exists. Then come directories, missing files and read-only files.
Result<Handle> SimPc::open(const char* path, std::uint8_t access) {
  const std::string p = key_of(path);
  note({.name = "open", .detail = p + " " + std::to_string(access), .path = p});
  if (auto f = take_fault("open", p)) {
    if (f->kind == Fault::Kind::critical) {
      raise_critical(f->critical, f->extended, f->allowed);
      return DosError::fail_on_int24;
    }
    last_extended_ = f->extended;
    return f->error;
  }
  if (exists_dir(p)) {
    last_extended_ = kelvn::code_of(DosError::access_denied);
    return DosError::access_denied;
  }
  const auto it = files.find(p);
  if (it == files.end()) {
    // The directory decides which error a missing file gives: for "C:\NO\X.TXT" it is path not
    // found unless "C:\NO" exists.
    const std::string parent = parent_of(p);
    last_extended_ =
        kelvn::code_of(exists_dir(parent) ? DosError::file_not_found : DosError::path_not_found);
    return exists_dir(parent) ? DosError::file_not_found : DosError::path_not_found;
  }
  // Only the low two bits hold the access, 0 being read only; the sharing bits above them are
  // ignored. So 40h opens for reading and 42h for writing too.
  if (it->second.read_only && (access & 3) != 0) {
    last_extended_ = kelvn::code_of(DosError::access_denied);
    return DosError::access_denied;
  }
  // Numbers only count up, so a handle used after its close is found invalid rather than reaching
  // another file.
  const Handle h = next_handle_++;
  handles_[h] = OpenHandle{p, 0, (access & 3) != 0};
  return h;
}

// Empties an existing file or makes a new one. All refusals come before the change, so a failed
// create leaves the old contents alone.
Result<Handle> SimPc::create(const char* path, std::uint16_t attributes) {
  const std::string p = key_of(path);
  note({.name = "create", .detail = p + " " + std::to_string(attributes), .path = p});
  if (auto f = take_fault("create", p)) {
    if (f->kind == Fault::Kind::critical) {
      raise_critical(f->critical, f->extended, f->allowed);
      return DosError::fail_on_int24;
    }
    last_extended_ = f->extended;
    return f->error;
  }
  if (!exists_dir(parent_of(p))) {
    last_extended_ = kelvn::code_of(DosError::path_not_found);
    return DosError::path_not_found;
  }
  // The count must be tested first, because files[p] would add an empty file when there is none.
  if (exists_dir(p) || (files.count(p) && files[p].read_only)) {
    last_extended_ = kelvn::code_of(DosError::access_denied);
    return DosError::access_denied;
  }
  if (write_protected) {
    raise_critical({0, true, 0x0800}, kelvn::code_of(DosError::write_protect));
    return DosError::fail_on_int24;
  }
  // The read-only attribute, bit 0, binds later opens only: the handle returned here can still
  // write.
  files[p] = SimFile{"", (attributes & 1) != 0};
  const Handle h = next_handle_++;
  handles_[h] = OpenHandle{p, 0, true};
  return h;
}

Result<kelvn::Unit> SimPc::close(Handle h) {
  const auto it = handles_.find(h);
  note({.name = "close",
        .detail = it == handles_.end() ? std::to_string(h) + " invalid" : it->second.path,
        .handle = h,
        .path = it == handles_.end() ? std::string() : it->second.path});
  if (it == handles_.end()) return DosError::invalid_handle;
  // Copied because erase destroys the entry that holds it, and the fault lookup below still needs
  // it.
  const std::string p = it->second.path;
  // The handle is released before a fault can strike, so a failed close still frees it and a
  // second close finds it invalid.
  handles_.erase(it);
  if (auto f = take_fault("close", p)) {
    if (f->kind == Fault::Kind::critical) {
      raise_critical(f->critical, f->extended, f->allowed);
      return DosError::fail_on_int24;
    }
    last_extended_ = f->extended;
    return f->error;
  }
  return kelvn::Unit{};
}

// Gives the code recorded last. Services that succeed do not clear it, so it means something only
// right after a failure.
kelvn::ExtendedError SimPc::extended_error() {
  note("extended_error", std::to_string(last_extended_));
  return kelvn::ExtendedError{last_extended_, 0, 0, 0};
}

// There is no path to match, so only a fault with an empty path strikes, and whatever its kind it
// is raised as a critical error.
void SimPc::reset_disks() {
  note("reset_disks", "");
  if (auto f = take_fault("reset_disks", "")) raise_critical(f->critical, f->extended, f->allowed);
}

// Takes the name with or without its "=" and returns the whole entry, name included. The span
// points into env_entry_ and holds only until the next call that finds a variable. A missing
// variable gives an empty span.
std::span<const char> SimPc::environment(const char* prefix) {
  std::string key(prefix);
  if (!key.empty() && key.back() == '=') key.pop_back();
  note("environment", key);
  const auto it = env.find(key);
  if (it == env.end()) return {};
  env_entry_ = key + "=" + it->second;
  return {env_entry_.data(), env_entry_.size()};
}

// Does not return to the program: the exception unwinds its frames up to run, which returns the
// code.
void SimPc::terminate(std::uint8_t code) {
  note("terminate", std::to_string(code));
  exit_code = code;
  throw RunEnded{code};
}

void SimPc::terminate_dos1() {
  note("terminate_dos1", "");
  exit_code = exit_dos1;
  throw RunEnded{exit_dos1};
}

// ---- BIOS -------------------------------------------------------------------------------------

kelvn::VideoMode SimPc::video_mode() {
  note("video_mode", std::to_string(mode));
  return {mode, static_cast<std::uint8_t>(buffer.columns()), 0};
}

// Setting a mode, even the current one, brings back 25 rows and so undoes a smaller font. The
// cursor goes home, but its shape stays.
void SimPc::set_video_mode(std::uint8_t m) {
  note("set_video_mode", std::to_string(m));
  mode = m;
  const int cols = (m == 0 || m == 1) ? 40 : 80;
  buffer.reset(cols, 25);
  cursor = {0, 0};
}

// The BIOS keeps the number of rows less one, so 25 rows give 24. Adapters other than EGA and VGA
// give 0.
std::uint8_t SimPc::font_rows() {
  note("font_rows", "");
  if (adapter_kind == kelvn::Adapter::ega || adapter_kind == kelvn::Adapter::vga)
    return static_cast<std::uint8_t>(buffer.rows() - 1);
  return 0;
}

// The scan lines of the text modes: 400 on a VGA, 350 on an EGA; the rows are the scan lines
// divided by the font's height.
int SimPc::scan_lines() const { return adapter_kind == kelvn::Adapter::vga ? 400 : 350; }

// The division drops the remainder: a VGA has 400/25 = 16 and 400/50 = 8, an EGA 350/25 = 14 and
// 350/43 = 8.
std::uint8_t SimPc::font_points() {
  note("font_points", "");
  if (adapter_kind == kelvn::Adapter::ega || adapter_kind == kelvn::Adapter::vga)
    return static_cast<std::uint8_t>(scan_lines() / buffer.rows());
  return 0;
}

void SimPc::load_rom_font(std::uint8_t points) {
  note("load_rom_font", std::to_string(points));
  if (adapter_kind != kelvn::Adapter::ega && adapter_kind != kelvn::Adapter::vga) return;
  // Other heights do nothing, which also keeps a zero out of the division below. The 8-point font
  // gives 400/8 = 50 rows on a VGA and 350/8 = 43 on an EGA.
  if (points != 8 && points != 14 && points != 16) return;
  buffer.reset(buffer.columns(), std::min(scan_lines() / points, kelvn::DisplayBuffer::max_rows));
}

kelvn::Adapter SimPc::adapter() {
  note("adapter", "");
  return adapter_kind;
}

CursorPos SimPc::cursor_position() {
  note("cursor_position", "");
  return cursor;
}

CursorShape SimPc::cursor_shape() {
  note("cursor_shape", "");
  return shape;
}

void SimPc::set_cursor_position(CursorPos p) {
  note("set_cursor_position", std::to_string(p.row) + "," + std::to_string(p.column));
  cursor = p;
}

void SimPc::set_cursor_shape(CursorShape s) {
  note("set_cursor_shape", std::to_string(s.start) + "-" + std::to_string(s.end));
  shape = s;
}

// Moves the cursor without a log entry, unlike set_cursor_position.
void SimPc::set_cursor_word(CursorPos p) { cursor = p; }

void SimPc::scroll_up(CursorPos tl, CursorPos br, std::uint8_t attr, std::uint8_t lines) {
  note("scroll_up", std::to_string(tl.row) + "," + std::to_string(tl.column) + "-" +
                        std::to_string(br.row) + "," + std::to_string(br.column) + " " +
                        std::to_string(lines));
  buffer.scroll_up(tl.row, br.row, tl.column, br.column, attr, lines);
}

void SimPc::write_char_attr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count) {
  note("write_char_attr", hex4(ch) + " x" + std::to_string(count));
  kelvn::write_char_attr(buffer, cursor, ch, attr, count);
}

kelvn::DisplayBuffer& SimPc::display() { return buffer; }

std::uint8_t SimPc::equipment_byte() { return equipment; }

void SimPc::set_equipment_byte(std::uint8_t value) {
  note("set_equipment_byte", hex4(value));
  equipment = value;
}

std::uint8_t SimPc::model_byte() { return model; }

bool SimPc::coprocessor_installed() {
  // Logged under the name equipment_list, which is the one to look for with calls.
  note("equipment_list", coprocessor ? "coprocessor" : "no coprocessor");
  return coprocessor;
}

bool SimPc::enhanced_keyboard() { return enhanced; }

std::uint8_t SimPc::interrupt_mask() {
  note("interrupt_mask", hex4(pic_mask));
  return pic_mask;
}

void SimPc::set_interrupt_mask(std::uint8_t m) {
  note("set_interrupt_mask", hex4(m));
  pic_mask = m;
}

// An empty queue is a plain no here and does not end the run, so a program may poll freely.
bool SimPc::key_waiting(bool) { return !keys.empty(); }

// Waiting for a key the script lacks would never end, so it ends the run and sets
// keyboard_exhausted. An E0h with scan code 0 is a typed character, not a prefix, and stays as it
// is with either set of functions.
Key SimPc::read_key(bool enhanced_set) {
  if (keys.empty()) {
    note("read_key", "no key left in the script");
    keyboard_exhausted = true;
    throw RunEnded{exit_out_of_keys};
  }
  Key k = keys.front();
  keys.pop_front();
  // The plain keyboard functions do not give the grey keys' E0h prefix.
  if (!enhanced_set && k.ch == 0xE0 && k.scan != 0) k.ch = 0;
  note("read_key", hex4(k.ch) + " " + hex4(k.scan));
  return k;
}

// The addresses lie 16 bytes apart from 1000h in the program's code segment, so the hook numbered
// 2 is at 1020h. They serve for comparison, as in raise_critical, and nothing is run there.
FarPtr SimPc::hook_address(kelvn::Hook hook) {
  return FarPtr{code_segment(), static_cast<std::uint16_t>(0x1000 + static_cast<int>(hook) * 0x10)};
}

void SimPc::set_hook_sink(kelvn::HookSink* s) { sink = s; }

// The program segment prefix takes 256 bytes, which is 10h paragraphs, and the code follows it.
std::uint16_t SimPc::code_segment() { return static_cast<std::uint16_t>(psp + 0x10); }

// No time passes. The keys meant to arrive during the wait join the queue behind those already
// there, and only the first wait delivers them.
void SimPc::busy_wait(std::uint16_t rounds) {
  note("busy_wait", std::to_string(rounds));
  for (const Key& k : keys_during_wait) keys.push_back(k);
  keys_during_wait.clear();
}

}  // namespace sim
