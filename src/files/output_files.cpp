// Output text files: the open sequence, the 512-byte buffer, the close, and the way every DOS
// failure and critical error becomes a run-time error.
#include "files/output_files.h"

#include "files/critical_error.h"

namespace kelvn {

namespace {

// Access code of the open: write only, compatibility sharing mode.
constexpr std::uint8_t access_write_compat = 0x01;
// Attributes of the create: none, a normal file.
constexpr std::uint16_t normal_attributes = 0;

constexpr bool valid_number(std::int16_t n) { return n >= 1 && n <= 255; }

}  // namespace

OutputFiles::OutputFiles(DosFiles& dos, ErrorSink& errors) : dos_(dos), errors_(errors) {}

void OutputFiles::fail(std::uint16_t number) { errors_.raise(number); }

OutputFiles::OpenFile* OutputFiles::find(std::int16_t number) {
  if (!valid_number(number)) return nullptr;
  for (OpenFile& f : files_)
    if (f.open && f.number == number) return &f;
  return nullptr;
}

OutputFiles::OpenFile* OutputFiles::find_path(std::string_view path) {
  for (OpenFile& f : files_)
    if (f.open && f.path.view() == path) return &f;
  return nullptr;
}

OutputFiles::OpenFile* OutputFiles::free_record() {
  for (OpenFile& f : files_)
    if (!f.open) return &f;
  return nullptr;
}

bool OutputFiles::any_open() const {
  for (const OpenFile& f : files_)
    if (f.open) return true;
  return false;
}

// ---- Open ------------------------------------------------------------------------------------

void OutputFiles::open_for_output(std::string_view name, std::int16_t number) {
  ResolvedName resolved;
  resolve_name(dos_, errors_, name, resolved);
  if (!valid_number(number)) fail(err::bad_file_name_or_number);
  if (find(number) != nullptr) fail(err::file_already_open);
  if (resolved.device) fail(err::device_unavailable);
  if (find_path(resolved.view()) != nullptr) fail(err::file_already_open);
  const Handle handle = open_existing_or_create(resolved);
  add_record(static_cast<std::uint8_t>(number), handle, resolved);
}

namespace {

// What a failed call of the open sequence leads to: a fixed run-time error, or a rule that
// asks further.
enum class OpenThen : std::uint8_t {
  error,           // raise `error`
  create,          // the file is missing: create it and open it again
  refused_open,    // access denied at an open: a sharing violation, or a file not writable
  refused_create,  // access denied at the create: a full directory, or a file not writable
};
struct OpenOutcome {
  OpenThen then;
  std::uint8_t error = 0;  // with OpenThen::error
};

// One row per DOS error, one column per call of the open sequence: the first open, the create,
// and the open after the create.
struct OpenFailure {
  DosError error;
  OpenOutcome at[3];
};

constexpr OpenOutcome no_free_handle{OpenThen::error, err::too_many_files};

constexpr OpenFailure open_failures[] = {
    // A directory part that is not there; the create and the reopen never see one.
    {DosError::path_not_found,
     {{OpenThen::error, err::path_not_found}, no_free_handle, no_free_handle}},
    // A missing file is created; missing again after the create, it is reported.
    {DosError::file_not_found,
     {{OpenThen::create},
      {OpenThen::error, err::file_not_found},
      {OpenThen::error, err::file_not_found}}},
    // Access denied: told apart by the extended error where DOS has it.
    {DosError::access_denied,
     {{OpenThen::refused_open}, {OpenThen::refused_create}, {OpenThen::refused_open}}},
};

// Only the first open goes on to create; after the create every failure ends the open.
constexpr bool only_first_open_creates() {
  for (const OpenFailure& row : open_failures)
    if (row.at[1].then == OpenThen::create || row.at[2].then == OpenThen::create) return false;
  return true;
}
static_assert(only_first_open_creates());

}  // namespace

// Opens the file as it is; a missing one is created and opened again.
Handle OutputFiles::open_existing_or_create(const ResolvedName& name) {
  const Result<Handle> opened = dos_.open(name.path.chars, access_write_compat);
  if (opened.ok()) return opened.value();
  open_failed(OpenStep::open, opened.error());
  return create_and_reopen(name);
}

// The create makes the file empty; it is then opened the same way as an existing one, so that
// every file ends up with the same access and sharing mode.
Handle OutputFiles::create_and_reopen(const ResolvedName& name) {
  const Result<Handle> created = dos_.create(name.path.chars, normal_attributes);
  if (!created.ok()) open_failed(OpenStep::create, created.error());  // does not return
  if (!dos_.close(created.value()).ok()) write_failure();
  const Result<Handle> opened = dos_.open(name.path.chars, access_write_compat);
  if (!opened.ok()) open_failed(OpenStep::reopen, opened.error());  // does not return
  return opened.value();
}

void OutputFiles::open_failed(OpenStep step, DosError error) {
  OpenOutcome outcome = no_free_handle;  // no free handle, and every other refusal
  for (const OpenFailure& row : open_failures)
    if (row.error == error) outcome = row.at[static_cast<int>(step)];
  switch (outcome.then) {
    case OpenThen::create:
      return;
    case OpenThen::refused_open:
      access_denied();
    case OpenThen::refused_create:
      // A full directory says so only through the extended error; DOS 2 cannot tell it from
      // any other refusal.
      if (!can_ask_extended()) fail(err::too_many_files);
      if (dos_.extended_error().code == code_of(DosError::cannot_make_directory_entry))
        fail(err::too_many_files);
      fail(err::path_file_access_error);
    case OpenThen::error:
      break;
  }
  fail(outcome.error);
}

// Access denied at an open: another program's hold on the file, or a file that cannot be
// written (read-only, a directory).
void OutputFiles::access_denied() {
  if (extended_is_sharing()) fail(err::permission_denied);
  fail(err::path_file_access_error);
}

bool OutputFiles::extended_is_sharing() {
  if (!can_ask_extended()) return false;
  const std::uint16_t code = dos_.extended_error().code;
  return code == code_of(DosError::sharing_violation) || code == code_of(DosError::lock_violation);
}

void OutputFiles::add_record(std::uint8_t number, Handle handle, const ResolvedName& name) {
  OpenFile* f = free_record();
  if (f == nullptr) {
    // The handle would be lost with the record; its close reports nothing worth more than 7.
    releasing_ = true;
    (void)dos_.close(handle);
    releasing_ = false;
    fail(err::out_of_memory);
  }
  *f = OpenFile{};
  f->open = true;
  f->number = number;
  f->handle = handle;
  f->handle_open = true;
  f->truncate_pending = true;
  f->path = name.path;
}

// ---- Print -------------------------------------------------------------------------------------

void OutputFiles::select(std::int16_t number) {
  OpenFile* f = find(number);
  if (f == nullptr) fail(err::bad_file_name_or_number);
  selected_ = static_cast<int>(f - files_);
}

void OutputFiles::print_line(std::string_view text) {
  if (selected_ < 0) return;
  // The selection lasts for this one line, also when a write-out below raises an error.
  OpenFile& f = files_[selected_];
  selected_ = -1;
  for (const char c : text) put_byte(f, static_cast<std::uint8_t>(c));
  put_byte(f, 13);
  put_byte(f, 10);
}

// A full buffer goes out only when a further byte arrives.
void OutputFiles::put_byte(OpenFile& f, std::uint8_t b) {
  if (f.count == file_buffer_size) write_out(f);
  f.buffer[f.count++] = b;
}

// ---- Write-out ---------------------------------------------------------------------------------

// The bytes count as sent from the moment they are taken, so that a failed write-out never
// sends them later in the middle of the file.
void OutputFiles::write_out(OpenFile& f) {
  const std::uint16_t count = f.count;
  f.count = 0;
  if (f.truncate_pending) {
    f.truncate_pending = false;
    write_block(f, f.buffer, 0);
  }
  if (count != 0) write_block(f, f.buffer, count);
}

// One DOS write; a zero count cuts the file at the current position.
void OutputFiles::write_block(OpenFile& f, const std::uint8_t* bytes, std::uint16_t count) {
  const Result<std::uint16_t> written =
      dos_.write(f.handle, std::span<const std::uint8_t>(bytes, count));
  if (!written.ok()) write_failure();
  if (written.value() < count) {
    release(f);
    fail(err::disk_full);
  }
}

// ---- Close -------------------------------------------------------------------------------------

void OutputFiles::close_files(std::span<const std::int16_t> numbers) {
  if (numbers.empty()) {
    close_all();
    return;
  }
  for (const std::int16_t n : numbers)
    if (OpenFile* f = find(n)) close_one(*f);
}

void OutputFiles::close_all() {
  for (OpenFile& f : files_)
    if (f.open) close_one(f);
}

void OutputFiles::close_one(OpenFile& f) {
  in_progress_ = &f;
  write_out(f);
  f.handle_open = false;
  if (!dos_.close(f.handle).ok()) write_failure();
  in_progress_ = nullptr;
  f.open = false;
}

// Gives the file up: its handle is closed (if DOS has not had it already) and its record goes.
void OutputFiles::release(OpenFile& f) {
  if (in_progress_ == &f) in_progress_ = nullptr;
  if (selected_ == static_cast<int>(&f - files_)) selected_ = -1;
  f.open = false;
  if (f.handle_open) {
    f.handle_open = false;
    releasing_ = true;
    (void)dos_.close(f.handle);  // the error being raised matters more than this close's
    releasing_ = false;
  }
}

// A write or a close that DOS refused: the file in progress goes, then the extended error tells
// a sharing or lock violation from any other refusal.
void OutputFiles::write_failure() {
  if (in_progress_ != nullptr) release(*in_progress_);
  if (extended_is_sharing()) fail(err::permission_denied);
  fail(err::path_file_access_error);
}

// ---- Critical errors ---------------------------------------------------------------------------

CriticalResponse OutputFiles::critical_error(const CriticalError& e) {
  if (nesting_guard_ || releasing_) return CriticalResponse::ignore;
  if (e.code == critical_code::write_protect) {
    // The reset drops what DOS buffered for the protected disk; a critical error it meets is
    // answered with ignore.
    nesting_guard_ = true;
    dos_.reset_disks();
    nesting_guard_ = false;
  }
  sharing_violation_ = extended_is_sharing();
  if (in_progress_ != nullptr) release(*in_progress_);
  fail(critical_run_time_error(e, sharing_violation_));
}

}  // namespace kelvn
