// The set-up dialogue. Each operation call passes at(step, call): the fixed call-site offset of
// that call, which a run-time error report prints. Offsets grow through the script as code
// offsets would, 10h per step and 3 per call within a step.
#include "dialogue/kelvncfg.h"

#include "dialogue/texts.h"

namespace kelvn {

namespace {

constexpr Site at(unsigned step, unsigned call = 0) {
  return Site{static_cast<std::uint16_t>(0x0030 + step * 0x10 + call * 3)};
}

// The dialogue's variables; each exists for the whole run.
struct Variables {
  Text bbs_name;
  Text sysop_name;
  Text door_directory;
  Single drop_file_choice{};
  Text door_sys_path;
  Text dorinfo_path;
};

constexpr std::int16_t settings = 1;  // the file number of both files, one after the other
constexpr Single one = Operations::single(1);
constexpr Single two = Operations::single(2);

// Steps 26 to 28 or 29 to 31: the path of the chosen drop file and the two lines that use it.
void chosen_branch(Operations& ops, Variables& v, unsigned step, std::string_view prompt,
                   Text& path, std::string_view drop_file, std::string_view command) {
  ops.ask_text(at(step), prompt, path);
  ops.select_output_file(at(step + 1, 0), settings);
  Text copy = ops.concatenate(at(step + 1, 1), texts::copy_head, ops.text(path));
  copy = ops.concatenate(at(step + 1, 2), copy, drop_file);
  copy = ops.concatenate(at(step + 1, 3), copy, ops.text(v.door_directory));
  ops.print_line(at(step + 1, 4), copy);
  ops.select_output_file(at(step + 2, 0), settings);
  ops.print_line(at(step + 2, 1), command);
}

}  // namespace

void run_dialogue(Operations& ops) {
  Variables v;
  ops.clear_screen(at(1), -1);                                  // 1
  ops.print_line(at(2), texts::banner);                         // 2
  ops.print_line(at(3), texts::copyright);                      // 3
  ops.print_line(at(4), "");                                    // 4
  ops.print_line(at(5), texts::settings_heading);               // 5
  ops.open_for_output(at(6), texts::settings_file, settings);   // 6
  ops.print_line(at(7), "");                                    // 7
  ops.ask_text(at(8), texts::bbs_name_prompt, v.bbs_name);      // 8
  ops.ask_text(at(9), texts::sysop_name_prompt, v.sysop_name);  // 9
  ops.select_output_file(at(10, 0), settings);                  // 10
  ops.print_line(at(10, 1), ops.text(v.bbs_name));
  ops.select_output_file(at(11, 0), settings);  // 11
  ops.print_line(at(11, 1), ops.text(v.sysop_name));
  ops.close_files(at(12), {settings});                       // 12
  ops.print_line(at(13), "");                                // 13
  ops.print_line(at(14), texts::batch_heading);              // 14
  ops.open_for_output(at(15), texts::batch_file, settings);  // 15
  ops.select_output_file(at(16, 0), settings);               // 16
  ops.print_line(at(16, 1), texts::echo_off);
  ops.print_line(at(17), "");                                       // 17
  ops.ask_text(at(18), texts::directory_prompt, v.door_directory);  // 18
  ops.select_output_file(at(19, 0), settings);                      // 19
  ops.print_line(at(19, 2), ops.concatenate(at(19, 1), texts::cd_head, ops.text(v.door_directory)));
  for (;;) {
    ops.print_line(at(20), "");                                           // 20: head of the loop
    ops.print_line(at(21), texts::menu);                                  // 21
    v.drop_file_choice = ops.ask_number(at(22), texts::choice_prompt);    // 22
    if (ops.numbers_equal(at(23), v.drop_file_choice, one)) {             // 23
      chosen_branch(ops, v, 26, texts::door_sys_prompt, v.door_sys_path,  // 26 to 28
                    texts::door_sys_name, texts::door_sys_command);
      break;
    }
    if (ops.numbers_equal(at(24), v.drop_file_choice, two)) {           // 24
      chosen_branch(ops, v, 29, texts::dorinfo_prompt, v.dorinfo_path,  // 29 to 31
                    texts::dorinfo_name, texts::dorinfo_command);
      break;
    }
    ops.sound_bell(at(25, 0));  // 25
    ops.print_line(at(25, 1), texts::wrong_choice);
  }
  ops.select_output_file(at(32, 0), settings);  // 32
  ops.print_line(at(32, 1), texts::exit_line);
  ops.close_files(at(33), {settings});     // 33
  ops.print_line(at(34), "");              // 34
  ops.print_line(at(35), texts::closing);  // 35
  ops.end_program(at(36));                 // 36
}

}  // namespace kelvn
