#!/usr/bin/env python3
"""Runs DOS programs under DOSBox, headless, and compares the DOS build with the host build.

Every run of one invocation goes into one DOSBox batch (DOSBox takes most of a second to start,
a program in a batch a few milliseconds). Exit codes come back through an IF ERRORLEVEL ladder
that writes RC.TXT beside the run; the text screen through SCRDUMP.EXE.

  dosbox_run.py probe  --dosbox-conf CONF --probe PROBE.EXE --work DIR
  dosbox_run.py machine --dosbox-conf CONF --machtest MACHTEST.EXE --work DIR
  dosbox_run.py processor --dosbox-conf CONF --fake-exe KELV86.EXE KELV286.EXE
                          --vecdump VECDUMP.EXE --work DIR
  dosbox_run.py memory --dosbox-conf CONF --dos-exe KELVNCFG.EXE --host-exe kelvncfg
                       --lowmem LOWMEM.EXE --work DIR
  dosbox_run.py critical --dosbox-conf CONF --dos-exe KELVNCFG.EXE --crit CRIT.EXE
                         --vecdump VECDUMP.EXE --work DIR
  dosbox_run.py parity --dosbox-conf CONF --dos-exe KELVNCFG.EXE --host-exe kelvncfg
                       --scrdump SCRDUMP.EXE --vecdump VECDUMP.EXE --video VIDEO.EXE
                       --screen-reference TOOL
                       --work DIR
  dosbox_run.py options --dosbox-conf CONF --dos-exe KELVNCFG.EXE --work DIR
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from parity import (BASE, MASK, compare_outputs, fresh_directory, lines, masked,  # noqa: E402
                    read_or_none, report)

DOSBOX_TIMEOUT = 120  # seconds for a whole batch; a hung program must not hang the tests
HOST_TIMEOUT = 20


# ---- DOSBox -------------------------------------------------------------------------------------

def exit_code_ladder():
    """RC.BAT: writes RC=<errorlevel> to RC.TXT in the current directory."""
    lines = ["@ECHO OFF"]
    lines += [f"IF ERRORLEVEL {n} GOTO R{n}" for n in range(255, 0, -1)]
    lines += ["ECHO RC=0>RC.TXT", "GOTO END"]
    for n in range(255, 0, -1):
        lines += [f":R{n}", f"ECHO RC={n}>RC.TXT", "GOTO END"]
    lines += [":END"]
    return lines


def run_dosbox(conf, drive, batch_lines):
    """Writes RUN.BAT and RC.BAT into `drive`, mounts it as C: and runs the batch to its end."""
    write_dos_text(os.path.join(drive, "RC.BAT"), exit_code_ladder())
    write_dos_text(os.path.join(drive, "RUN.BAT"), ["@ECHO OFF"] + batch_lines)
    home = os.path.join(os.path.dirname(drive), "home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, HOME=home, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    env.pop("NO87", None)
    cmd = ["dosbox", "-conf", conf, "-c", f"MOUNT C \"{drive}\"", "-c", "C:",
           "-c", "CALL RUN.BAT", "-c", "EXIT"]
    try:
        done = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=DOSBOX_TIMEOUT)
    except subprocess.TimeoutExpired:
        sys.exit(f"DOSBox did not finish the batch within {DOSBOX_TIMEOUT} s")
    if done.returncode != 0:
        sys.exit(f"DOSBox failed ({done.returncode}): {done.stderr.decode(errors='replace')}")


def machine_conf(conf, machine_name, work):
    """The configuration, or a copy of it in `work` with another DOSBox machine."""
    if machine_name is None:
        return conf
    text = re.sub(r"^machine=.*$", f"machine={machine_name}", open(conf).read(), flags=re.M)
    path = os.path.join(work, f"dosbox-{machine_name}.conf")
    with open(path, "w") as f:
        f.write(text)
    return path


def write_dos_text(path, lines):
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


def read_exit_code(directory):
    path = os.path.join(directory, "RC.TXT")
    if not os.path.exists(path):
        return None
    text = open(path, "rb").read().decode("ascii").strip()
    return int(text[3:]) if text.startswith("RC=") else None


# ---- The first milestone: the toolchain alone -----------------------------------------------------

def probe(args):
    drive = fresh_directory(os.path.join(args.work, "drive"))
    shutil.copy(args.probe, os.path.join(drive, "PROBE.EXE"))
    run_dosbox(args.dosbox_conf, drive, ["PROBE 42 >OUT.TXT", "CALL RC.BAT"])
    out = open(os.path.join(drive, "OUT.TXT"), "rb").read()
    code = read_exit_code(drive)
    expected = b"tail= 42\r\ndiv=ok\r\n"
    ok = out == expected and code == 42
    print(f"probe: output {out!r}, exit code {code}")
    print(f"{int(ok)} passed, {int(not ok)} failed")
    return 0 if ok else 1


# ---- The options ----------------------------------------------------------------------------------

# Each row: the command line after the program's name (as typed, the name glued to it where it
# starts with no blank), the exit code, and what standard output starts with.
OPTION_ROWS = (
    (" /?", 0, b"Usage: kelvncfg"),
    ("/?", 0, b"Usage: kelvncfg"),
    (" -h", 0, b"Usage: kelvncfg"),
    (" -?", 0, b"Usage: kelvncfg"),
    (" WORD\t--help", 0, b"Usage: kelvncfg"),
    (" --version", 0, b"kelvncfg "),
    (" /X", 2, b""),
    (" --hel", 2, b""),
)


def options(args):
    """The options of the command tail end the program with their exit code and touch no file
    (an existing KELVN.CFG stays); the usage's lines end in CR LF and name the slash form."""
    drive = fresh_directory(os.path.join(args.work, "drive"))
    shutil.copy(args.dos_exe, os.path.join(drive, "KELVNCFG.EXE"))
    batch = []
    for i, (tail, _, _) in enumerate(OPTION_ROWS):
        os.makedirs(os.path.join(drive, f"O{i}"))
        write_dos_text(os.path.join(drive, f"O{i}", "KELVN.CFG"), ["kept"])
        batch += [f"CD \\O{i}", f"\\KELVNCFG.EXE{tail} >OUT.TXT", "CALL \\RC.BAT"]
    run_dosbox(args.dosbox_conf, drive, batch)
    failed = 0
    for i, (tail, code, start) in enumerate(OPTION_ROWS):
        here = os.path.join(drive, f"O{i}")
        out = open(os.path.join(here, "OUT.TXT"), "rb").read()
        files = sorted(os.listdir(here))
        kept = open(os.path.join(here, "KELVN.CFG"), "rb").read() == b"kept\r\n"
        lines_ok = b"\n" not in out.replace(b"\r\n", b"")
        usage_ok = not start.startswith(b"Usage") or b"/?, -h, -?, --help" in out
        ok = (read_exit_code(here) == code and out.startswith(start) and (start or not out)
              and kept and files == ["KELVN.CFG", "OUT.TXT", "RC.TXT"] and lines_ok and usage_ok)
        failed += not ok
        print(f"{'ok  ' if ok else 'FAIL'} KELVNCFG{tail!r}: exit {read_exit_code(here)}, {out[:60]!r}")
    print(f"{len(OPTION_ROWS) - failed} passed, {failed} failed")
    return 1 if failed else 0


# ---- The machine's own pieces ---------------------------------------------------------------------

def machine(args):
    drive = fresh_directory(os.path.join(args.work, "drive"))
    shutil.copy(args.machtest, os.path.join(drive, "MACHTEST.EXE"))
    low = fresh_directory(os.path.join(drive, "LOW"))
    run_dosbox(args.dosbox_conf, drive,
               ["SET NO87=abc", "MACHTEST >OUT.TXT", "CALL RC.BAT", "SET NO87=",
                "CD LOW", "..\\MACHTEST L >OUT.TXT", "CALL ..\\RC.BAT", "CD .."])
    failed = []
    passed = 0
    # The whole run, then the low-level divide handler alone: it reaches the sink too, rather
    # than ending the program by itself.
    for directory, expected in ((drive, 12), (low, 1)):
        out = open(os.path.join(directory, "OUT.TXT"), "rb").read().decode("latin-1")
        checks = [line for line in out.split("\r\n") if line]
        for c in checks:
            print(c)
        failed += [c for c in checks if not c.startswith("ok ")]
        passed += len([c for c in checks if c.startswith("ok ")])
        if len(checks) != expected:
            failed.append(f"{len(checks)} lines, expected {expected}")
        code = read_exit_code(directory)
        if code != 7:
            failed.append(f"exit code {code}, expected 7 from the divide-fault handler")
    print(f"{passed} passed, {len(failed)} failed")
    return 0 if not failed else 1


# ---- The processor check -------------------------------------------------------------------------

PROCESSOR_LINE = b"\r\nRequires an 80386 or later\r\n"


def processor(args):
    """Each program built to see an older processor writes its one line and changes nothing."""
    drive = fresh_directory(os.path.join(args.work, "drive"))
    shutil.copy(args.vecdump, os.path.join(drive, "VECDUMP.EXE"))
    batch = []
    for i, exe in enumerate(args.fake_exe, 1):
        name = os.path.basename(exe)
        shutil.copy(exe, os.path.join(drive, name))
        os.makedirs(os.path.join(drive, f"P{i}"))
        write_dos_text(os.path.join(drive, f"P{i}", "IN.TXT"), list(BASE) + ["1", "C:\\BBS"])
        batch += [f"CD \\P{i}", "\\VECDUMP.EXE /ON BEFORE.BIN", f"\\{name} <IN.TXT >OUT.TXT",
                  "CALL \\RC.BAT", "\\VECDUMP.EXE AFTER.BIN"]
    batch.append("CD \\")
    run_dosbox(args.dosbox_conf, drive, batch)
    failed = 0
    for i, exe in enumerate(args.fake_exe, 1):
        directory = os.path.join(drive, f"P{i}")
        differences = []
        out = read_or_none(os.path.join(directory, "OUT.TXT"))
        if out != PROCESSOR_LINE:
            differences.append(f"output {out!r}")
        code = read_exit_code(directory)
        if code != 0:
            differences.append(f"exit code {code}")
        if sorted(os.listdir(directory)) != ["AFTER.BIN", "BEFORE.BIN", "IN.TXT", "OUT.TXT", "RC.TXT"]:
            differences.append(f"files {sorted(os.listdir(directory))}")
        compare_vectors(read_or_none(os.path.join(directory, "BEFORE.BIN")),
                        read_or_none(os.path.join(directory, "AFTER.BIN")), differences,
                        reset_by_dos=())
        failed += not report(os.path.basename(exe), differences)
    print(f"{len(args.fake_exe) - failed} passed, {failed} failed")
    return 0 if failed == 0 else 1


# ---- Memory ---------------------------------------------------------------------------------------

STACK_BYTES = 2048      # the stack that start-up needs before it tests the memory for text values
STACK_WARNING = 1536    # a run that uses more of it than this leaves too little in reserve
FILL = 0x5A             # what LOWMEM fills the block with before the run


def map_symbol(map_text, name):
    m = re.search(rf"^\s+0x([0-9a-f]+)\s+{name} = ", map_text, re.M)
    if m is None:
        sys.exit(f"{name} not found in the linker map")
    return int(m.group(1), 16)


def memory(args):
    """The program in memory blocks around the least it needs: DOS refuses one paragraph less,
    the program itself says "Out of memory" with room for its data and stack alone and with 272
    bytes more, 288 bytes more run the dialogue, and with more room for texts it runs the
    dialogue with long replies, whose stack use is measured."""
    header = open(args.dos_exe, "rb").read(32)
    last_page, pages, _, header_paragraphs = struct.unpack("<HHHH", header[2:10])
    # DOSBox loads the last page whole, whatever the header says of its bytes.
    image = (pages * 512 - header_paragraphs * 16 + 15) // 16
    map_text = open(args.dos_exe + ".map").read()
    uninitialised = map_symbol(map_text, "__stack_bottom") - map_symbol(map_text, "__data_file_bytes")
    least = 0x10 + image + (uninitialised + STACK_BYTES + 15) // 16
    data_offset = (0x10 + map_symbol(map_text, "__code_bytes") // 16) * 16
    stack_bottom = data_offset + map_symbol(map_text, "__stack_bottom")
    stack_top = data_offset + map_symbol(map_text, "__stack_top")

    drive = fresh_directory(os.path.join(args.work, "drive"))
    host_dir = fresh_directory(os.path.join(args.work, "host"))
    shutil.copy(args.dos_exe, os.path.join(drive, "KELVNCFG.EXE"))
    shutil.copy(args.lowmem, os.path.join(drive, "LOWMEM.EXE"))
    long_replies = lines("B" * 255, "S" * 255, "C:\\DOORS\\KV", "1", "C:\\BBS")
    short_replies = lines(*BASE, "1", "C:\\BBS")
    # Above the data and the stack the program needs 256 bytes for texts and room for a copy of
    # the longest environment string, DOSBox's COMSPEC=Z:\COMMAND.COM (22 bytes): 272 bytes
    # are too few, 288 enough for a dialogue with short replies.
    runs = [("one paragraph short", least - 1, "-", long_replies),
            ("data and stack only", least, "-", long_replies),
            ("272 bytes for texts", least + 17, "-", short_replies),
            ("288 bytes for texts", least + 18, "-", short_replies),
            ("room for 4 KB of texts", least + 0x100, "DUMP.BIN", long_replies)]
    batch = []
    for i, (_, paragraphs, dump, replies) in enumerate(runs, 1):
        directory = fresh_directory(os.path.join(drive, f"M{i}"))
        open(os.path.join(directory, "IN.TXT"), "wb").write(replies.encode("latin-1"))
        batch += [f"CD \\M{i}", f"\\LOWMEM {paragraphs:X} {dump} \\KELVNCFG.EXE <IN.TXT >OUT.TXT",
                  "CALL \\RC.BAT"]
    batch.append("CD \\")
    run_dosbox(args.dosbox_conf, drive, batch)

    host_out = {}
    for replies in (short_replies, long_replies):
        directory = fresh_directory(os.path.join(host_dir, str(len(replies))))
        open(os.path.join(directory, "IN.TXT"), "wb").write(replies.encode("latin-1"))
        run_host(Case("", ""), args.host_exe, directory)
        host_out[replies] = read_or_none(os.path.join(directory, "OUT.TXT"))
    expected = [(b"EXEC error 8\r\n", 254), (b"\r\nOut of memory\r\n", 0),
                (b"\r\nOut of memory\r\n", 0), (host_out[short_replies], 0),
                (host_out[long_replies], 0)]
    failed = 0
    for i, ((what, paragraphs, _, _), (out, code)) in enumerate(zip(runs, expected), 1):
        directory = os.path.join(drive, f"M{i}")
        differences = []
        got = read_or_none(os.path.join(directory, "OUT.TXT"))
        if masked(got) != masked(out):
            differences.append(f"output {got!r}")
        if read_exit_code(directory) != code:
            differences.append(f"exit code {read_exit_code(directory)}, expected {code}")
        failed += not report(f"{what} ({paragraphs} paragraphs)", differences)

    block = read_or_none(os.path.join(drive, "M5", "DUMP.BIN")) or b""
    untouched = 0
    while stack_bottom + untouched < min(stack_top, len(block)) and block[stack_bottom + untouched] == FILL:
        untouched += 1
    used = stack_top - stack_bottom - untouched
    print(f"stack: {used} of {stack_top - stack_bottom} bytes used in the dialogue with 255-character replies")
    if len(block) < stack_top or used > STACK_WARNING:
        print(f"FAIL the stack use is over {STACK_WARNING} bytes, or the block was not dumped")
        failed += 1
    print(f"{len(runs) + 1 - failed} passed, {failed} failed")
    return 0 if failed == 0 else 1


# ---- Critical errors -------------------------------------------------------------------------------

# AH as DOS gives it to the critical-error handler: the allowed answers, the data area, a write.
IGNORE, RETRY, FAIL, DATA_WRITE = 0x20, 0x10, 0x08, 0x07
NOT_READY = 0x02
CRITICAL_REPORT = re.compile(rb"\r\nDisk not ready in module KELVNCFG at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$")
# DOS version, function, allowed answers, and the answer the program must give: 0 ignore, 3 fail,
# EE none (it took control back).
CRITICAL_CASES = [
    ((5, 0), 0x3C, RETRY | IGNORE, 0x00),
    ((5, 0), 0x3E, IGNORE, 0x00),
    ((5, 0), 0x40, RETRY, 0xEE),
    ((5, 0), 0x40, FAIL | RETRY | IGNORE, 0x03),
    ((3, 30), 0x3C, RETRY | IGNORE, 0x00),
    ((3, 30), 0x3E, IGNORE, 0x00),
    ((3, 30), 0x40, RETRY, 0xEE),
]


def critical(args):
    """A critical error of CRIT's making on a create, a close or a write, whatever answers it
    allows, ends the program through its own end: the report line, exit code 0, every vector
    as before and no abort by DOS."""
    drive = fresh_directory(os.path.join(args.work, "drive"))
    for exe in (args.dos_exe, args.crit, args.vecdump):
        shutil.copy(exe, os.path.join(drive, os.path.basename(exe)))
    batch = []
    for i, ((major, minor), function, allowed, _) in enumerate(CRITICAL_CASES, 1):
        directory = fresh_directory(os.path.join(drive, f"K{i}"))
        write_dos_text(os.path.join(directory, "IN.TXT"), list(BASE) + ["1", "C:\\BBS"])
        batch += [f"VER SET {major} {minor}", f"CD \\K{i}", "\\VECDUMP.EXE /ON BEFORE.BIN",
                  f"\\CRIT.EXE {function:X} 0 {allowed | DATA_WRITE:X} {NOT_READY:X} CRIT.TXT "
                  "\\KELVNCFG.EXE <IN.TXT >OUT.TXT",
                  "CALL \\RC.BAT", "\\VECDUMP.EXE AFTER.BIN"]
    batch += ["VER SET 5 0", "CD \\"]
    run_dosbox(args.dosbox_conf, drive, batch)
    failed = 0
    for i, ((major, minor), function, allowed, answer) in enumerate(CRITICAL_CASES, 1):
        directory = os.path.join(drive, f"K{i}")
        differences = []
        out = read_or_none(os.path.join(directory, "OUT.TXT")) or b""
        if not CRITICAL_REPORT.search(out):
            differences.append(f"output ends {out[-80:]!r}")
        code = read_exit_code(directory)
        if code != 0:
            differences.append(f"exit code {code}")
        log = read_or_none(os.path.join(directory, "CRIT.TXT"))
        if log != f"calls 01 answer {answer:02X} taken {answer:02X}\r\n".encode():
            differences.append(f"CRIT saw {log!r}, expected answer {answer:02X}")
        compare_vectors(read_or_none(os.path.join(directory, "BEFORE.BIN")),
                        read_or_none(os.path.join(directory, "AFTER.BIN")), differences)
        failed += not report(f"DOS {major}.{minor:02d}, function {function:02X}h, allowed {allowed:02X}h",
                             differences)
    print(f"{len(CRITICAL_CASES) - failed} passed, {failed} failed")
    return 0 if failed == 0 else 1


# ---- Parity of the DOS build with the host build ----------------------------------------------------

class Case:
    """One run of the program: the bytes of redirected standard input and what the run needs."""

    def __init__(self, name, replies, directories=(), no87=None, screen=False, vectors=False,
                 machine=None, video=None, reference=()):
        self.name = name
        self.input = replies if isinstance(replies, bytes) else replies.encode("latin-1")
        self.directories = directories  # created in the run's directory first
        self.no87 = no87
        self.screen = screen            # standard output is the console; the screen is compared
        self.vectors = vectors          # BREAK on before; vectors and BREAK compared after
        self.machine = machine          # DOSBox's machine, when not the configuration's
        self.video = video              # VIDEO's arguments and a file that TYPE then shows, run
                                        # after CLS to set up the screen
        self.reference = reference      # the simulated PC's rows and adapter for the screen



CASES = [
    Case("first choice", lines(*BASE, "1", "C:\\BBS"), vectors=True),
    Case("second choice", lines(*BASE, "2", "C:\\BBS\\NODE1\\")),
    Case("wrong choices", lines(*BASE, "3", "0", "-1", "2.5", "2", "D:\\")),
    Case("refused choices", lines(*BASE, "one", "1,2", "&H", "\"1\"", "1", "C:\\BBS")),
    Case("conversion errors", lines(*BASE, "1E39", "&H10000", "99999999999", "&O1", "C:\\BBS")),
    Case("number forms", lines(*BASE, " +1.0E0 ", "C:\\BBS")),
    Case("editing bytes", "Bad\x08\x08\x08My\tBBS\r\n\x1bgone\x1bJoe\x01\x7f\xe9\x1d\x1d\x12X\r\n"
                          "C:\\DOORS\x0b\x0e\\KV\x05\r\n1\r\nC:\\BBS\r\n"),
    Case("quotes and commas", lines("\"Quoted, BBS\"", "Joe, Sysop", "  C:\\DOORS  ", "1", "C:\\BBS")),
    Case("long reply", lines("B" * 300, "Joe", "C:\\DOORS", "1", "C:\\BBS")),
    Case("line feeds only", "My BBS\nJoe\nC:\\DOORS\n1\nC:\\BBS\n"),
    Case("end of input", lines("My BBS", "Joe Sysop"), vectors=True),
    Case("end inside a reply", lines(*BASE, "1") + "C:\\BB"),
    Case("empty input", ""),
    Case("break byte", lines("My BBS", "Joe Sysop") + "C:\\DO\x03ORS\r\n1\r\nC:\\BBS\r\n",
         vectors=True),
    Case("break in the choice", lines(*BASE) + "\x03"),
    Case("NO87 set", lines(*BASE, "1", "C:\\BBS"), no87="no chip"),
    Case("directory KELVN.CFG", lines(*BASE, "1", "C:\\BBS"), directories=("KELVN.CFG",),
         vectors=True),
    Case("directory KELVN.BAT", lines(*BASE, "1", "C:\\BBS"), directories=("KELVN.BAT",)),
    Case("screen: a whole run", lines(*BASE, "2", "C:\\BBS"), screen=True),
    Case("screen: long replies and wrong choices",
         lines("B" * 120, "S" * 90, "C:\\DOORS", "7", "x", "1", "C:\\BBS"), screen=True),
    Case("screen: end of input", lines("My BBS"), screen=True),
    Case("screen: break byte", lines("My BBS") + "Jo\x03", screen=True),
    Case("NO87 of 200 characters", lines(*BASE, "1", "C:\\BBS"),
         no87="".join(f"{n:03d}-chip/" for n in range(25))[:200]),
    # The 8x14 font gives a VGA 28 rows, which the dialogue does not keep; the end gives them back.
    Case("screen: 28 rows on a VGA", lines(*BASE, "2", "C:\\BBS"), screen=True, video="1111",
         reference=("28",)),
    # The 8x8 font gives an EGA 43 rows, which the dialogue keeps: its clear reaches row 42 and
    # the bottom line is row 43, so nothing of the text typed before the run is left.
    Case("screen: 43 rows on an EGA", lines(*BASE, "1", "C:\\BBS"), screen=True, machine="ega",
         video="1112 \\FILL.TXT", reference=("43", "ega")),
]



def run_host(case, exe, directory):
    for d in case.directories:
        os.makedirs(os.path.join(directory, d))
    env = dict(os.environ)
    env.pop("NO87", None)
    if case.no87 is not None:
        env["NO87"] = case.no87
    with open(os.path.join(directory, "IN.TXT"), "rb") as stdin, \
            open(os.path.join(directory, "OUT.TXT"), "wb") as stdout:
        done = subprocess.run([exe], cwd=directory, stdin=stdin, stdout=stdout,
                              stderr=subprocess.DEVNULL, env=env, timeout=HOST_TIMEOUT)
    return done.returncode


def parity(args):
    drive = fresh_directory(os.path.join(args.work, "drive"))
    host_root = fresh_directory(os.path.join(args.work, "host"))
    shutil.copy(args.dos_exe, os.path.join(drive, "KELVNCFG.EXE"))
    shutil.copy(args.scrdump, os.path.join(drive, "SCRDUMP.EXE"))
    shutil.copy(args.vecdump, os.path.join(drive, "VECDUMP.EXE"))
    shutil.copy(args.video, os.path.join(drive, "VIDEO.EXE"))
    write_dos_text(os.path.join(drive, "FILL.TXT"), [f"{n:02d} " + "before the run " * 5 for n in range(50)])
    batches = {}
    for i, case in enumerate(CASES, 1):
        batch = batches.setdefault(case.machine, [])
        run_dir = os.path.join(drive, f"C{i:02d}")
        os.makedirs(run_dir)
        for d in case.directories:
            os.makedirs(os.path.join(run_dir, d))
        with open(os.path.join(run_dir, "IN.TXT"), "wb") as f:
            f.write(case.input)
        batch.append(f"CD \\C{i:02d}")
        if case.no87 is not None:
            batch.append(f"SET NO87={case.no87}")
        if case.vectors:
            batch.append("\\VECDUMP.EXE /ON BEFORE.BIN")
        if case.screen:
            batch.append("CLS")
            if case.video is not None:
                mode, *shown = case.video.split()
                batch.append(f"\\VIDEO.EXE {mode} >NUL")
                batch += [f"TYPE {name}" for name in shown]
            batch += ["\\KELVNCFG.EXE <IN.TXT", "CALL \\RC.BAT", "\\SCRDUMP.EXE SCREEN.BIN"]
        else:
            batch += ["\\KELVNCFG.EXE <IN.TXT >OUT.TXT", "CALL \\RC.BAT"]
        if case.vectors:
            batch.append("\\VECDUMP.EXE AFTER.BIN")
        if case.no87 is not None:
            batch.append("SET NO87=")
    for machine_name, batch in batches.items():
        run_dosbox(machine_conf(args.dosbox_conf, machine_name, args.work), drive, batch + ["CD \\"])

    failed = 0
    for i, case in enumerate(CASES, 1):
        dos_dir = os.path.join(drive, f"C{i:02d}")
        host_dir = fresh_directory(os.path.join(host_root, f"C{i:02d}"))
        shutil.copy(os.path.join(dos_dir, "IN.TXT"), host_dir)
        differences = []
        if case.screen:
            reference = os.path.join(host_dir, "SCREEN.BIN")
            subprocess.run([args.screen_reference, os.path.join(host_dir, "IN.TXT"), reference,
                            *case.reference], check=True, timeout=HOST_TIMEOUT)
            compare_screens(read_or_none(reference), read_or_none(os.path.join(dos_dir, "SCREEN.BIN")),
                            differences)
            host_code = 0
        else:
            host_code = run_host(case, args.host_exe, host_dir)
            compare_outputs(("OUT.TXT", "KELVN.CFG", "KELVN.BAT"), host_dir, dos_dir, "  dos ",
                            differences)
        if case.vectors:
            compare_vectors(read_or_none(os.path.join(dos_dir, "BEFORE.BIN")),
                            read_or_none(os.path.join(dos_dir, "AFTER.BIN")), differences)
        dos_code = read_exit_code(dos_dir)
        if host_code != dos_code:
            differences.append(f"exit code: host {host_code}, dos {dos_code}")
        failed += not report(case.name, differences)
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 0 if failed == 0 else 1


# DOS itself sets 22h to 24h again from the PSP when a program ends.
RESET_BY_DOS = (0x22, 0x23, 0x24)


def compare_vectors(before, after, differences, reset_by_dos=RESET_BY_DOS):
    """Every vector the program may take, and the BREAK setting, are as they were before it."""
    if before is None or after is None or len(before) != 1025 or len(after) != 1025:
        differences.append("vector dumps missing")
        return
    for n in range(256):
        if n in reset_by_dos:
            continue
        if before[4 * n:4 * n + 4] != after[4 * n:4 * n + 4]:
            seg_off = lambda d: f"{d[4*n+3]:02X}{d[4*n+2]:02X}:{d[4*n+1]:02X}{d[4*n]:02X}"
            differences.append(f"vector {n:02X}h: before {seg_off(before)}, after {seg_off(after)}")
    if before[1024] != 1 or after[1024] != 1:
        differences.append(f"BREAK: before {before[1024]}, after {after[1024]} (both should be on)")


def masked_screen(data):
    """The screen with the call-site segment of a report line blanked, as masked() does."""
    screen = bytearray(data)
    chars = bytes(screen[0:-2:2])
    for m in MASK.finditer(chars):
        for i in range(m.end() - 5, m.end() - 1):
            screen[2 * i] = ord("?")
    return bytes(screen)


def compare_screens(host, dos, differences):
    if host is None or dos is None:
        differences.append(f"screen missing: host {host is not None}, dos {dos is not None}")
        return
    host, dos = masked_screen(host), masked_screen(dos)
    if host == dos:
        return
    if len(host) != len(dos):
        differences.append(f"screen sizes differ: host {len(host)}, dos {len(dos)} bytes")
        return
    cells = (len(host) - 2) // 2
    columns = 80 if cells % 80 == 0 else 40
    for row in range(cells // columns):
        h = host[row * columns * 2:(row + 1) * columns * 2]
        d = dos[row * columns * 2:(row + 1) * columns * 2]
        if h != d:
            differences.append(f"row {row + 1}: host {h[0::2]!r} attrs {set(h[1::2])}\n"
                               f"        dos  {d[0::2]!r} attrs {set(d[1::2])}")
    if host[-2:] != dos[-2:]:
        differences.append(f"cursor (column, row): host {tuple(host[-2:])}, dos {tuple(dos[-2:])}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("mode", choices=("probe", "machine", "processor", "memory", "critical",
                                         "parity", "options"))
    parser.add_argument("--dosbox-conf", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--probe")
    parser.add_argument("--machtest")
    parser.add_argument("--dos-exe")
    parser.add_argument("--host-exe")
    parser.add_argument("--scrdump")
    parser.add_argument("--vecdump")
    parser.add_argument("--fake-exe", nargs="+")
    parser.add_argument("--lowmem")
    parser.add_argument("--crit")
    parser.add_argument("--video")
    parser.add_argument("--screen-reference")
    args = parser.parse_args()
    if shutil.which("dosbox") is None:
        sys.exit("dosbox is not installed (Debian package dosbox)")
    return {"probe": probe, "machine": machine, "processor": processor, "memory": memory,
            "critical": critical, "parity": parity, "options": options}[args.mode](args)


if __name__ == "__main__":
    sys.exit(main())
