// The program's lifetime on the simulated PC: start-up and its failures, the end sequence after
// every kind of end, the report line and the end prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "lifetime/program.h"
#include "sim_pc.h"
#include "tapped_machine.h"

namespace {

// A vector number as two hex digits, as the traces below name it.
std::string hex2(std::uint8_t v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02X", v);
  return b;
}

using kelvn::FarPtr;
using kelvn::Hook;
using kelvn::Key;

constexpr Key ctrl_c{0x03, 0x2E};
const std::string end_prompt = "\r\nHit any key to return to system\r\n";

// One whole program on a fresh simulated PC, optionally seen through a tapped machine.
struct Lifetime {
  sim::SimPc pc;
  sim::TappedMachine tapped{pc};
  bool use_tap = false;
  std::vector<std::uint8_t> arena = std::vector<std::uint8_t>(60000);
  std::unique_ptr<kelvn::Program> program;
  bool break_before = false;

  int go() {
    pc.power_on();
    break_before = pc.break_on;
    kelvn::WholeMachine& m = use_tap ? static_cast<kelvn::WholeMachine&>(tapped) : pc;
    program = std::make_unique<kelvn::Program>(m, arena);
    return pc.run([&] { program->run(); });
  }
  // Every vector the program could have touched holds what it held before the run. 23h is left
  // to DOS, which puts it back itself when a program ends.
  void expect_machine_given_back() const {
    for (const auto& [number, value] : pc.vectors_at_start) {
      if (number == 0x23) continue;
      EXPECT_EQ(pc.vectors.at(number), value) << "vector " << std::hex << int(number);
    }
    EXPECT_EQ(pc.break_on, break_before);
  }
  int count(const std::string& service) const { return static_cast<int>(pc.calls(service).size()); }
  // The services by which start-up and the end change the machine, in the order they came.
  std::vector<std::string> trace() const {
    static const std::vector<std::string> kept = {
        "dos_version", "resize_memory", "set_vector", "environment",        "equipment_list",
        "device_info", "get_break",     "set_break",  "set_interrupt_mask", "terminate"};
    std::vector<std::string> out;
    for (const auto& c : pc.log) {
      if (std::find(kept.begin(), kept.end(), c.name) == kept.end()) continue;
      out.push_back(c.name + " " + (c.name == "set_vector" ? hex2(c.vector) : c.detail));
    }
    return out;
  }
};

const std::string north_star = "North Star BBS\rNight Owl\rD:\\DOORS\\KV\r";

// ---- Start-up failures ------------------------------------------------------------------------

struct StartupFailure {
  const char* what;
  std::function<void(Lifetime&)> configure;
  int exit_code;
  std::string shown;  // what went through DOS direct console output
};

const StartupFailure startup_failures[] = {
    {"DOS 1 gets its own terminate and nothing shown",
     [](Lifetime& l) {
       l.pc.dos = {1, 25};
     },
     -1, ""},
    {"DOS 2.00 is too old",
     [](Lifetime& l) {
       l.pc.dos = {2, 0};
     },
     0, "\r\nRequires DOS 2.10 or later\r\n"},
    {"DOS 2.09 is too old, with BREAK on before",
     [](Lifetime& l) {
       l.pc.dos = {2, 9};
       l.pc.break_on = true;
     },
     0, "\r\nRequires DOS 2.10 or later\r\n"},
    {"a memory block that leaves 240 bytes for texts",
     [](Lifetime& l) {
       l.pc.memory_paragraphs = 889;
       l.pc.break_on = true;
     },
     0, "\r\nOut of memory\r\n"},
    {"an arena below the least a store needs",
     [](Lifetime& l) { l.arena.resize(kelvn::TextStore::minimum_arena - 1); }, 0,
     "\r\nOut of memory\r\n"},
    {"a platform with no floating-point entry",
     [](Lifetime& l) {
       l.use_tap = true;
       l.tapped.hook_addresses[Hook::fp_entry] = FarPtr{};
     },
     255, "\r\nrun-time error R6002\r\n- floating point not loaded\r\n"},
    {"a divide fault while the floating-point support is installed",
     [](Lifetime& l) {
       l.use_tap = true;
       l.tapped.before = [&l](std::string_view service) {
         if (service == "coprocessor_installed") l.pc.sink->divide_fault();
       };
     },
     255, "\r\nrun-time error R6003\r\n- integer divide by 0\r\n"},
};

TEST(Startup, EachFailureShowsItsTextEndsWithoutThePromptAndGivesTheMachineBack) {
  for (const StartupFailure& f : startup_failures) {
    SCOPED_TRACE(f.what);
    Lifetime l;
    f.configure(l);
    EXPECT_EQ(l.go(), f.exit_code);
    EXPECT_EQ(l.pc.console_out, f.shown);
    EXPECT_EQ(l.count("flush_and_read_key"), 0);
    EXPECT_EQ(l.count("create") + l.count("open"), 0);
    l.expect_machine_given_back();
  }
}

TEST(Startup, ADos200FailureShowsAnEmptyLineThenItsTextOnTheScreen) {
  Lifetime l;
  l.pc.dos = {2, 0};
  l.go();
  EXPECT_EQ(l.pc.row_text(1), "");
  EXPECT_EQ(l.pc.row_text(2), "Requires DOS 2.10 or later");
  EXPECT_EQ(l.pc.cursor.row, 2);
}

// Memory: the data group is at most 64 KB; the text store takes what the initial data and the
// stack leave of it, and no more than the arena the host gave.
TEST(Startup, TheTextStoreTakesWhatTheMemoryBlockLeaves) {
  struct Case {
    std::uint16_t paragraphs;
    std::size_t arena;
    std::uint32_t capacity;
  };
  const Case cases[] = {
      {890, 60000, 256},       // just enough above the stack
      {0xA000, 60000, 60000},  // the host's arena is the limit
      {0xA000, 70000, 61024},  // 64 KB less 2,464 bytes of data and 2,048 of stack
  };
  for (const Case& c : cases) {
    Lifetime l;
    l.pc.memory_paragraphs = c.paragraphs;
    l.arena.resize(c.arena);
    l.pc.type(ctrl_c);
    EXPECT_EQ(l.go(), 0);
    EXPECT_EQ(l.program->texts().capacity(), c.capacity) << c.paragraphs;
    EXPECT_EQ(l.pc.calls("resize_memory").at(0).count, 4688u);
  }
}

TEST(Startup, TakesAndGivesBackInTheOrderOfItsSteps) {
  Lifetime l;
  l.pc.type(north_star + "1\rD:\\BBS\\\r");
  EXPECT_EQ(l.go(), 0);
  std::vector<std::string> expected = {"dos_version 6.22", "resize_memory 4688 -> 4688",
                                       "set_vector 00", "environment NO87",
                                       "equipment_list no coprocessor"};
  for (int v = 0x34; v <= 0x3D; ++v) {
    char b[16];
    std::snprintf(b, sizeof b, "set_vector %02X", v);
    expected.push_back(b);
  }
  for (const char* s : {"set_vector 00", "set_vector 04", "set_vector 24", "set_vector EF",
                        "set_vector F0", "set_interrupt_mask 00B8", "device_info 1",
                        "device_info 0", "get_break off", "set_break off",
                        // the end
                        "set_interrupt_mask 00B9", "set_vector 1C", "set_vector 09",
                        "set_vector EF", "set_vector F0", "set_interrupt_mask 00B8",
                        "set_break off", "set_vector 00", "set_vector 04", "set_vector 24"})
    expected.push_back(s);
  for (int v = 0x34; v <= 0x3E; ++v) {
    char b[16];
    std::snprintf(b, sizeof b, "set_vector %02X", v);
    expected.push_back(b);
  }
  expected.push_back("set_vector 00");
  expected.push_back("terminate 0");
  EXPECT_EQ(l.trace(), expected);
}

// The interrupt controller: IRQ 2 is unmasked on a model FCh machine only; the timer is unmasked
// after its vectors are back.
TEST(Startup, TheInterruptMaskFollowsTheModelByte) {
  struct Case {
    std::uint8_t model;
    std::uint8_t mask_after;
  };
  for (const Case c : {Case{0xFC, 0xB8}, Case{0xFE, 0xBC}, Case{0xF8, 0xBC}}) {
    Lifetime l;
    l.pc.model = c.model;
    l.pc.pic_mask = 0xBD;
    l.pc.type(ctrl_c);
    l.go();
    EXPECT_EQ(l.pc.pic_mask, c.mask_after) << std::hex << int(c.model);
  }
}

// A resident program re-hooks the keyboard and the timer tick while the dialogue runs: the end
// puts 09h back from the copy kept in EFh, not from whatever 09h holds by then, and gives 1Ch
// back although the program itself never changed it.
TEST(End, TheKeyboardAndTimerTickComeBackFromTheirCopies) {
  Lifetime l;
  l.use_tap = true;
  bool hooked = false;
  l.tapped.before = [&](std::string_view service) {
    if (service != "read_key" || hooked) return;
    hooked = true;
    EXPECT_EQ(l.pc.vectors.at(0xEF), l.pc.vectors_at_start.at(0x09));
    EXPECT_EQ(l.pc.vectors.at(0xF0), l.pc.vectors_at_start.at(0x08));
    l.pc.vectors[0x09] = FarPtr{0x1234, 0x0009};
    l.pc.vectors[0x1C] = FarPtr{0x1234, 0x001C};
  };
  l.pc.type("North", ctrl_c);
  EXPECT_EQ(l.go(), 0);
  l.expect_machine_given_back();
}

TEST(Startup, ACoprocessorTakesItsVectorsUnlessNo87IsSet) {
  struct Case {
    bool no87;
    int set_02;  // times the vector 02h was set: taken and given back
  };
  for (const Case c : {Case{false, 2}, Case{true, 0}}) {
    Lifetime l;
    l.pc.coprocessor = true;
    if (c.no87) l.pc.env["NO87"] = "";
    l.pc.type(ctrl_c);
    EXPECT_EQ(l.go(), 0);
    int set_02 = 0;
    for (const auto& call : l.pc.calls("set_vector"))
      if (call.vector == 0x02) ++set_02;
    EXPECT_EQ(set_02, c.set_02) << c.no87;
    EXPECT_EQ(l.count("equipment_list"), c.no87 ? 0 : 1);
    EXPECT_EQ(l.pc.vectors.at(0x02), l.pc.vectors_at_start.at(0x02));
    EXPECT_EQ(l.pc.console_out.find("Unprintable"), std::string::npos);
  }
}

// NO87: its value, after leading blanks, and a line end go to standard output before the
// dialogue clears the screen; a value of blanks shows nothing.
TEST(Startup, No87ShowsItsValueFirst) {
  struct Case {
    const char* value;
    bool redirected;
    const char* first_bytes;
  };
  const Case cases[] = {
      {"  no chip here", true, "no chip here\r\nKelvane Easy"},
      {"   ", true, "Kelvane Easy"},
      {"no chip here", false, nullptr},
  };
  for (const Case& c : cases) {
    Lifetime l;
    l.pc.env["NO87"] = c.value;
    if (c.redirected) {
      l.pc.stdout_is_console = false;
      l.pc.stdin_is_console = false;
      l.pc.stdin_bytes = "a\r\nb\r\nc\r\n1\r\nd\r\n";
    } else {
      l.pc.type(north_star + "1\rD:\\BBS\\\r");
    }
    EXPECT_EQ(l.go(), 0);
    if (c.redirected) {
      EXPECT_TRUE(l.pc.stdout_bytes.starts_with(c.first_bytes)) << l.pc.stdout_bytes.substr(0, 40);
      continue;
    }
    // On the console the text is written before the first clear, which then wipes it.
    std::size_t text_at = l.pc.log.size(), clear_at = l.pc.log.size();
    for (std::size_t i = 0; i < l.pc.log.size(); ++i) {
      const sim::Call& call = l.pc.log[i];
      if (text_at == l.pc.log.size() && call.name == "write" && call.handle == 1 &&
          call.count == 12)
        text_at = i;
      if (clear_at == l.pc.log.size() && l.pc.log[i].name == "scroll_up") clear_at = i;
    }
    EXPECT_LT(text_at, clear_at);
    EXPECT_LT(text_at + 1, l.pc.log.size());
    EXPECT_EQ(l.pc.log[text_at + 1].name, "write");
    EXPECT_EQ(l.pc.log[text_at + 1].handle, 1);
    EXPECT_EQ(l.pc.log[text_at + 1].count, 2u);
  }
}

// ---- The end ----------------------------------------------------------------------------------

TEST(End, ANormalEndShowsNoPromptAndGivesEverythingBack) {
  Lifetime l;
  l.pc.dos = {2, 10};  // the oldest DOS that runs the program
  l.pc.break_on = true;
  l.pc.start_shape = {11, 12};
  l.pc.type(north_star + "1\rD:\\BBS\\\r");
  EXPECT_EQ(l.go(), 0);
  EXPECT_EQ(l.program->current_error(), 0);
  EXPECT_EQ(l.pc.console_out, "");
  EXPECT_EQ(l.count("busy_wait"), 0);
  EXPECT_EQ(l.pc.shape, l.pc.start_shape);
  l.expect_machine_given_back();
}

// A disk that fills up while the settings file is closed: the report on a line of its own, the
// prompt, the machine given back, exit code 0.
TEST(End, AReportGivesMessageModuleAndCallSiteThenThePrompt) {
  Lifetime l;
  l.pc.break_on = true;
  l.pc.free_bytes = 20;
  l.pc.type(north_star);
  l.pc.keys_after_flush.push_back({'x', 0x2D});
  EXPECT_EQ(l.go(), 0);
  EXPECT_EQ(l.program->current_error(), 61);
  const std::regex report(
      "\r\nDisk full in module KELVNCFG at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  EXPECT_TRUE(std::regex_search(l.pc.console_out, report)) << l.pc.console_out;
  EXPECT_EQ(l.pc.console_out,
            "\r\nDisk full in module KELVNCFG at address 0F10:00F0\r\n" + end_prompt);
  // Row 8 held the cursor; the report and the prompt follow on rows of their own, and the
  // cursor is left below them.
  EXPECT_EQ(l.pc.row_text(7), "Enter the SysOp's name : Night Owl");
  EXPECT_EQ(l.pc.row_text(9), "Disk full in module KELVNCFG at address 0F10:00F0");
  EXPECT_EQ(l.pc.row_text(11), "Hit any key to return to system");
  EXPECT_EQ(l.pc.cursor.row, 11);
  EXPECT_EQ(l.pc.cursor.column, 0);
  l.expect_machine_given_back();
}

// The address: the segment is the program's code for the whole run; the offset is fixed for
// each call site and differs between them.
TEST(End, TheAddressNamesTheCallSite) {
  struct Case {
    std::uint16_t psp;
    std::size_t free_bytes;  // where the disk fills up
    std::string address;
  };
  const Case cases[] = {
      {0x0F00, 20, "0F10:00F0"},  // the settings file's close
      {0x0F00, 20, "0F10:00F0"},  // again: the same
      {0x2345, 20, "2355:00F0"},  // other memory, the same call site
      {0x0F00, 40, "0F10:0240"},  // the batch file's close
  };
  for (const Case& c : cases) {
    Lifetime l;
    l.pc.psp = c.psp;
    l.pc.free_bytes = c.free_bytes;
    l.pc.type(north_star + "1\rD:\\BBS\\\r");
    EXPECT_EQ(l.go(), 0);
    EXPECT_NE(
        l.pc.console_out.find("Disk full in module KELVNCFG at address " + c.address + "\r\n"),
        std::string::npos)
        << l.pc.console_out;
  }
}

TEST(End, ABreakFollowsTheTypedTextAndClosesTheOpenFile) {
  Lifetime l;
  l.pc.break_on = true;
  l.pc.type("North Star BBS\rNight Owl\rD:\\DO", ctrl_c);
  l.pc.type("z");  // type-ahead after the break is discarded
  EXPECT_EQ(l.go(), 0);
  EXPECT_EQ(l.program->current_error(), 0x800D);
  EXPECT_EQ(l.pc.console_out, "*Break*" + end_prompt);
  EXPECT_EQ(l.pc.row_text(11), "Directory of the Kelvane program : D:\\DO*Break*");
  EXPECT_EQ(l.pc.row_text(12), "Hit any key to return to system");
  EXPECT_EQ(l.pc.file("C:\\KELVN.BAT"), "@ECHO OFF\r\n");
  const auto flush = l.pc.calls("flush_keyboard");
  ASSERT_FALSE(flush.empty());
  EXPECT_EQ(flush.front().detail, "1 discarded");
  l.expect_machine_given_back();
}

// The end sequence writes out the batch file after the break and the disk fills up: a second
// report on a line of its own, the prompt once.
TEST(End, AnErrorWhileEndingIsReportedOnItsOwnLineWithOnePrompt) {
  Lifetime l;
  l.pc.free_bytes = 27 + 3;
  l.pc.type("North Star BBS\rNight Owl\rD:", ctrl_c);
  EXPECT_EQ(l.go(), 0);
  EXPECT_EQ(l.program->current_error(), 61);
  EXPECT_EQ(l.pc.console_out,
            "*Break*\r\nDisk full in module KELVNCFG at address 0F10:0150\r\n" + end_prompt);
  EXPECT_EQ(l.count("flush_and_read_key"), 1);
  EXPECT_EQ(l.pc.file("C:\\KELVN.BAT"), "@EC");
  l.expect_machine_given_back();
}

// The prompt waits for a key only at the console: with either standard handle redirected the
// report is the last thing written.
TEST(End, ThePromptOnlyWithNeitherHandleRedirected) {
  struct Case {
    bool stdin_redirected;
    bool stdout_redirected;
  };
  for (const Case c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    Lifetime l;
    l.pc.cwd = {{3, "NOWHERE"}};  // the settings file cannot be opened: error 76
    l.pc.stdin_is_console = !c.stdin_redirected;
    l.pc.stdout_is_console = !c.stdout_redirected;
    EXPECT_EQ(l.go(), 0);
    const bool prompt = !c.stdin_redirected && !c.stdout_redirected;
    const std::string report = "\r\nPath not found in module KELVNCFG at address 0F10:0090\r\n";
    EXPECT_EQ(l.pc.console_out, prompt ? report + end_prompt : report)
        << c.stdin_redirected << c.stdout_redirected;
    EXPECT_EQ(l.count("busy_wait"), prompt ? 1 : 0);
    if (c.stdout_redirected) {
      EXPECT_TRUE(l.pc.stdout_bytes.ends_with(report));
    }
  }
}

// The wait: 200 rounds, then the type-ahead is discarded with the read of one key, so a key
// pressed during the wait does not end it.
TEST(End, KeysPressedDuringTheWaitAreDiscarded) {
  Lifetime l;
  l.pc.type("North", ctrl_c);
  l.pc.keys_during_wait.push_back({'q', 0});
  l.pc.keys_after_flush.push_back({'y', 0});
  EXPECT_EQ(l.go(), 0);
  std::vector<std::string> wait;
  for (const auto& c : l.pc.log)
    if (c.name == "busy_wait" || c.name == "flush_and_read_key")
      wait.push_back(c.name + " " + c.detail);
  EXPECT_EQ(wait, (std::vector<std::string>{"busy_wait 200", "flush_and_read_key 1 discarded"}));
  EXPECT_TRUE(l.pc.keys_after_flush.empty());
}

// The processor's faults during an operation are run-time errors at the statement's call site;
// a critical error goes to the file module's handler, and DOS never asks the user.
TEST(End, HooksBecomeRunTimeErrors) {
  struct Case {
    const char* what;
    std::function<void(Lifetime&)> fire;
    std::string report;
  };
  const Case cases[] = {
      {"divide fault", [](Lifetime& l) { l.pc.sink->divide_fault(); },
       "\r\nDivision by zero in module KELVNCFG at address 0F10:00B0\r\n"},
      {"overflow trap", [](Lifetime& l) { l.pc.sink->overflow_trap(); },
       "\r\nIllegal function call in module KELVNCFG at address 0F10:00B0\r\n"},
  };
  for (const Case& c : cases) {
    Lifetime l;
    l.use_tap = true;
    bool fired = false;
    l.tapped.before = [&](std::string_view service) {
      if (service == "read_key" && !fired) {
        fired = true;
        c.fire(l);
      }
    };
    l.pc.type("N");
    EXPECT_EQ(l.go(), 0) << c.what;
    EXPECT_EQ(l.pc.console_out, c.report + end_prompt) << c.what;
    l.expect_machine_given_back();
  }
  Lifetime l;
  l.pc.write_protected = true;
  l.pc.type(north_star);
  EXPECT_EQ(l.go(), 0);
  EXPECT_EQ(l.count("dos_critical_question"), 0);
  EXPECT_TRUE(std::regex_search(
      l.pc.console_out,
      std::regex("^\r\n[A-Za-z/ -]+ in module KELVNCFG at address 0F10:[0-9A-F]{4}\r\n")))
      << l.pc.console_out;
}

// A critical error ends the program through its own end whatever answers DOS allows: the
// int 24h entry answers fail, else ignore, else takes control back, never one that DOS would turn
// into its own abort. DOS before 3.1 has no allowed-answer bits and gets ignore.
TEST(End, ACriticalErrorEndsThroughTheProgramWhateverAnswersDosAllows) {
  using kelvn::CriticalAnswer;
  namespace allows = kelvn::critical_allows;
  struct Case {
    kelvn::DosVersion dos;
    std::uint8_t allowed;
    CriticalAnswer answer;
  };
  const Case cases[] = {
      {{6, 22}, allows::all, CriticalAnswer::fail},
      {{6, 22}, allows::fail, CriticalAnswer::fail},
      {{6, 22}, allows::fail | allows::retry, CriticalAnswer::fail},
      {{6, 22}, allows::fail | allows::ignore, CriticalAnswer::fail},
      {{6, 22}, allows::retry | allows::ignore, CriticalAnswer::ignore},
      {{6, 22}, allows::ignore, CriticalAnswer::ignore},
      {{6, 22}, allows::retry, CriticalAnswer::take_back},
      {{6, 22}, 0, CriticalAnswer::take_back},
      {{3, 30}, allows::retry | allows::ignore, CriticalAnswer::ignore},
      {{3, 30}, allows::retry, CriticalAnswer::take_back},
      {{3, 10}, allows::ignore, CriticalAnswer::ignore},
      {{3, 0}, 0, CriticalAnswer::ignore},
      {{2, 11}, allows::all, CriticalAnswer::ignore},
  };
  const std::regex report("^\r\nDisk not ready in module KELVNCFG at address 0F10:[0-9A-F]{4}\r\n");
  for (const Case& c : cases) {
    for (const char* service : {"create", "close", "write"}) {
      Lifetime l;
      l.pc.dos = c.dos;
      sim::Fault f;
      f.kind = sim::Fault::Kind::critical;
      f.service = service;
      f.critical = {kelvn::critical_code::not_ready, true, 0};
      f.allowed = c.allowed;
      l.pc.faults.push_back(f);
      l.pc.type(north_star, "1\rD:\\BBS\r", "N");
      const std::string what = std::string(service) + " on DOS " + std::to_string(c.dos.major) +
                               "." + std::to_string(c.dos.minor) + ", allowed " +
                               std::to_string(c.allowed);
      EXPECT_EQ(l.go(), 0) << what;
      EXPECT_EQ(l.pc.critical_answers, std::vector<CriticalAnswer>{c.answer}) << what;
      EXPECT_EQ(l.count("dos_abort"), 0) << what;
      EXPECT_TRUE(std::regex_search(l.pc.console_out, report)) << what << ": " << l.pc.console_out;
      l.expect_machine_given_back();
    }
  }
}

// Error 1 has no message: the line keeps its form around "Unprintable error".
TEST(End, AnErrorWithoutAMessageIsUnprintable) {
  Lifetime l;
  l.use_tap = true;
  l.tapped.before = [&](std::string_view service) {
    if (service == "read_key") l.program->raise(1);
  };
  l.pc.type("N");
  EXPECT_EQ(l.go(), 0);
  EXPECT_EQ(l.pc.console_out,
            "\r\nUnprintable error in module KELVNCFG at address 0F10:00B0\r\n" + end_prompt);
}

// A set-up that the dialogue does not keep is given back whole at the end: its mode and the font
// that gave it its rows. Only 25, 43 and 50 rows are kept; the others run in 25.
TEST(End, ARowCountFromALoadedFontComesBackWithItsFont) {
  struct Case {
    kelvn::Adapter adapter;
    int rows;
    std::vector<std::string> fonts_loaded;
  };
  const Case cases[] = {
      {kelvn::Adapter::vga, 28, {"14"}},  // the 8x14 font on a VGA's 400 lines
      {kelvn::Adapter::ega, 25, {}},      // the EGA's own 8x14 mode: nothing changed, nothing set
      {kelvn::Adapter::vga, 50, {}},      // kept for the dialogue: nothing set
  };
  for (const Case& c : cases) {
    Lifetime l;
    l.pc.adapter_kind = c.adapter;
    l.pc.rows = c.rows;
    l.pc.type(north_star + "1\rD:\\BBS\\\r");
    EXPECT_EQ(l.go(), 0);
    std::vector<std::string> fonts;
    for (const auto& call : l.pc.calls("load_rom_font")) fonts.push_back(call.detail);
    EXPECT_EQ(fonts, c.fonts_loaded) << c.rows;
    EXPECT_EQ(l.pc.buffer.rows(), c.rows);
    EXPECT_EQ(l.pc.buffer.columns(), 80);
  }
}

}  // namespace
