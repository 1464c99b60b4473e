// Every text that the set-up dialogue shows or writes, exactly as it stands.
#pragma once

#include <string_view>

namespace kelvn::texts {

using namespace std::string_view_literals;

inline constexpr auto banner = "Kelvane Easy Configuration v1.00"sv;
inline constexpr auto copyright = "Copyright (C) The Kelvane Authors. All rights reserved."sv;
inline constexpr auto settings_heading = "- KELVN.CFG Options -"sv;
inline constexpr auto settings_file = "KELVN.CFG"sv;
// The two name prompts put their colons in the same column, so both replies start in column 26.
inline constexpr auto bbs_name_prompt = "Enter the BBS name     : "sv;
inline constexpr auto sysop_name_prompt = "Enter the SysOp's name : "sv;
inline constexpr auto batch_heading = "- Batch File Options -"sv;
inline constexpr auto batch_file = "KELVN.BAT"sv;
inline constexpr auto echo_off = "@ECHO OFF"sv;
inline constexpr auto directory_prompt = "Directory of the Kelvane program : "sv;
inline constexpr auto cd_head = "CD "sv;
inline constexpr auto menu = "Use [1] DOOR.SYS  ... or ... [2] DORINFO1.DEF"sv;
inline constexpr auto choice_prompt = "Your choice: "sv;
inline constexpr auto wrong_choice = "Enter 1 or 2..."sv;
inline constexpr auto door_sys_prompt = "Enter the complete path of DOOR.SYS : "sv;
inline constexpr auto dorinfo_prompt = "Enter the complete path of DORINFO1.DEF : "sv;
inline constexpr auto copy_head = "COPY "sv;
inline constexpr auto door_sys_name = "DOOR.SYS "sv;
inline constexpr auto dorinfo_name = "DORINFO1.DEF "sv;
inline constexpr auto door_sys_command = "KELVN.EXE DOOR.SYS"sv;
inline constexpr auto dorinfo_command = "KELVN.EXE DORINFO1.DEF"sv;
inline constexpr auto exit_line = "EXIT"sv;
inline constexpr auto closing = "KELVN.BAT written to current directory."sv;

// The texts end in spaces where the layout needs them; their lengths are part of the layout.
static_assert(banner.size() == 32 && settings_heading.size() == 21 && settings_file.size() == 9);
static_assert(bbs_name_prompt.size() == 25 && sysop_name_prompt.size() == 25);
static_assert(batch_heading.size() == 22 && batch_file.size() == 9 && echo_off.size() == 9);
static_assert(directory_prompt.size() == 35 && cd_head.size() == 3 && menu.size() == 45);
static_assert(choice_prompt.size() == 13 && wrong_choice.size() == 15);
static_assert(door_sys_prompt.size() == 38 && dorinfo_prompt.size() == 42);
static_assert(copy_head.size() == 5 && door_sys_name.size() == 9 && dorinfo_name.size() == 13);
static_assert(door_sys_command.size() == 18 && dorinfo_command.size() == 22);
static_assert(exit_line.size() == 4 && closing.size() == 39);
static_assert(copyright.size() <= 80);

}  // namespace kelvn::texts
