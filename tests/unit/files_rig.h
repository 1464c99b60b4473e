// The output files on the simulated PC with the program's end sequence: a raised error is
// recorded and then reported, and the end closes every open file (again after each further
// error) and terminates, as in the program.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "files/output_files.h"
#include "lifetime/end_sequence.h"
#include "sim_pc.h"

namespace files_test {

class Rig final : public kelvn::ErrorSink, public kelvn::HookSink {
 public:
  sim::SimPc pc;
  kelvn::OutputFiles files{pc, *this};
  kelvn::EndSequence end{pc, &files};
  std::vector<std::uint16_t> errors;   // every error raised, in order
  std::size_t log_at_first_error = 0;  // the log's length when the first error was raised

  Rig() {
    pc.set_hook_sink(this);
    pc.vectors[0x24] = pc.hook_address(kelvn::Hook::critical_error);
  }

  // Runs `body` and then the end; the files are closed either way.
  void run(const std::function<void()>& body) {
    files.set_dos_version(pc.dos);
    pc.run([&] {
      body();
      end.end_normally();
    });
  }

  // The settings file as the dialogue writes it: open, two lines, close.
  void write_file(const std::string& name, std::initializer_list<std::string> lines) {
    files.open_for_output(name, 1);
    for (const std::string& line : lines) {
      files.select(1);
      files.print_line(line);
    }
    const std::int16_t one[] = {1};
    files.close_files(one);
  }

  // The sizes of the writes to `path`, in order.
  std::vector<std::size_t> writes(const std::string& path) const {
    std::vector<std::size_t> sizes;
    for (const auto& c : pc.calls("write"))
      if (c.path == path) sizes.push_back(c.count);
    return sizes;
  }

  std::size_t count(const std::string& service) const { return pc.calls(service).size(); }

  [[noreturn]] void do_raise(std::uint16_t n) override {
    if (errors.empty()) log_at_first_error = pc.log.size();
    errors.push_back(n);
    end.report(n, kelvn::Site{});
  }
  [[noreturn]] void do_report_break() override { end.report_break(); }
  [[noreturn]] void do_end_program() override { end.end_normally(); }
  kelvn::CriticalResponse critical_error(const kelvn::CriticalError& e) override {
    return files.critical_error(e);
  }
  void divide_fault() override {}
  void overflow_trap() override {}
};

// A DOS call that fails with `error`, after `skip` such calls went through.
inline sim::Fault fault(const char* service, kelvn::DosError error, std::uint16_t extended,
                        int skip = 0) {
  sim::Fault f;
  f.service = service;
  f.error = error;
  f.extended = extended;
  f.skip = skip;
  return f;
}

// A DOS call during which DOS meets the critical error `e`.
inline sim::Fault critical(const char* service, kelvn::CriticalError e, std::uint16_t extended = 0,
                           int skip = 0) {
  sim::Fault f;
  f.kind = sim::Fault::Kind::critical;
  f.service = service;
  f.critical = e;
  f.extended = extended;
  f.skip = skip;
  return f;
}

}  // namespace files_test
