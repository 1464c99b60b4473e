#!/usr/bin/env python3
"""Runs an ARM build of the program under qemu's user-mode emulator and holds it to the host build
and to a model of redirected runs.

  cross_run.py unit   --emulator QEMU... --tests kelvn_tests [--exclude PATTERN...]
  cross_run.py parity --emulator QEMU... --exe kelvncfg --host-exe kelvncfg --work DIR

`parity` runs every case twice, its replies from a file and from a pipe, with a line after the
replies that the program must leave unread; it compares screen text, both files, the exit code
and the input left over. The fixed cases are those of the Windows parity table, held to the host
build. The generated ones (well-formed runs from a seeded generator) are held to the model below,
which is written from the dialogue's script and not from the program, and to the host build.
`--emulator` is the emulator's command line (qemu-*-static with -L and -cpu), given as one
argument per word up to the next option.

Without the emulator a test prints SKIPPED and exits 77, except in CI (KELVN_CI set), where it
fails.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from parity import CASES, CLOSING, compare_outputs, fresh_directory, lines, report  # noqa: E402

SKIP = 77
RUN_TIMEOUT = 30  # seconds for one emulated run; a whole run takes about 20 ms
UNIT_TIMEOUT = 240
# The line after the replies: the program reads up to the last reply's CR and leaves the rest.
AFTER = b"REST\n"


def need_emulator(emulator):
    if shutil.which(emulator[0]):
        return
    why = f"{emulator[0]} missing (install qemu-user-static)"
    if os.environ.get("KELVN_CI"):
        print(f"FAILED: {why} (required in CI)")
        sys.exit(1)
    print(f"SKIPPED: {why}")
    sys.exit(SKIP)


def unit(args):
    need_emulator(args.emulator)
    command = args.emulator + [args.tests, "--gtest_brief=1"]
    if args.exclude:
        command.append("--gtest_filter=-" + ":".join(args.exclude))
    return subprocess.run(command, timeout=UNIT_TIMEOUT).returncode


# ---- The model ---------------------------------------------------------------------------------

BANNER = ["Kelvane Easy Configuration v1.00",
          "Copyright (C) The Kelvane Authors. All rights reserved.", "", "- KELVN.CFG Options -", ""]
DROP_FILES = {"1": "DOOR.SYS", "2": "DORINFO1.DEF"}
MENU = "Use [1] DOOR.SYS  ... or ... [2] DORINFO1.DEF"


def model(bbs, sysop, door, choices, path):
    """What a run with these replies (plain text, no blanks at either end; every choice but the
    last a wrong one, the last 1 or 2) writes: screen text, KELVN.CFG, KELVN.BAT, the input left
    over and the exit code, as the files of a run directory hold them."""
    screen = BANNER + [f"Enter the BBS name     : {bbs}", f"Enter the SysOp's name : {sysop}",
                       "", "- Batch File Options -", "",
                       f"Directory of the Kelvane program : {door}"]
    for choice in choices[:-1]:
        screen += ["", MENU, f"Your choice: {choice}", "\a" + "Enter 1 or 2..."]
    drop = DROP_FILES[choices[-1]]
    screen += ["", MENU, f"Your choice: {choices[-1]}",
               f"Enter the complete path of {drop} : {path}", "",
               "KELVN.BAT written to current directory."]
    bat = ["@ECHO OFF", f"CD {door}", f"COPY {path}{drop} {door}", f"KELVN.EXE {drop}", "EXIT"]
    crlf = lines
    return {"OUT.TXT": crlf(*screen).encode(), "KELVN.CFG": crlf(bbs, sysop).encode(),
            "KELVN.BAT": crlf(*bat).encode(), "LEFT.TXT": b"\n" + AFTER, "RC.TXT": b"0\n"}


TEXT_CHARACTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .:\\_-'!#$%&()"
WRONG_CHOICES = ("0", "3", "-1", "2.5", "1.5", "10", "-2", "3E0")


def text(rng, shortest, longest):
    body = "".join(rng.choice(TEXT_CHARACTERS) for _ in range(rng.randint(shortest, longest)))
    return body.strip(" ") or "X"


def generated_cases(count, seed=23):
    """Well-formed runs: names and paths of plain characters, 0 to 3 wrong choices."""
    rng = random.Random(seed)
    for i in range(count):
        bbs, sysop, door = text(rng, 1, 40), text(rng, 1, 40), "C:\\" + text(rng, 0, 30)
        choices = [rng.choice(WRONG_CHOICES) for _ in range(rng.randint(0, 3))]
        choices.append(rng.choice(("1", "2")))
        path = text(rng, 0, 30)
        replies = lines(bbs, sysop, door, *choices, path)
        yield f"generated {i + 1}", replies, model(bbs, sysop, door, choices, path)


# ---- Runs ---------------------------------------------------------------------------------------

# Runs the program in cwd/, then records beside it its exit code and what it left of its input.
RUN_AND_KEEP = '"$@" >../OUT.TXT; echo $? >../RC.TXT; cat >../LEFT.TXT'
RECORDED = ("OUT.TXT", "RC.TXT", "LEFT.TXT")
WRITTEN = ("KELVN.CFG", "KELVN.BAT")


def run(command, directory, data, dirs=(), no87=None, closed=None, source="file"):
    """One run in `directory`/cwd, made afresh; its input `data` and AFTER, from a file or a
    pipe. Returns `directory`."""
    cwd = fresh_directory(os.path.join(fresh_directory(directory), "cwd"))
    for d in dirs:
        os.makedirs(os.path.join(cwd, d))
    env = dict(os.environ)
    env.pop("NO87", None)
    if no87 is not None:
        env["NO87"] = no87
    if closed is not None:
        command = ["sh", "-c", CLOSING[closed]] + command
    shell = ["sh", "-c", RUN_AND_KEEP, "sh"] + command
    if source == "file":
        with open(os.path.join(directory, "IN.TXT"), "wb") as f:
            f.write(data + AFTER)
        with open(os.path.join(directory, "IN.TXT"), "rb") as f:
            subprocess.run(shell, cwd=cwd, stdin=f, stderr=subprocess.DEVNULL, env=env,
                           timeout=RUN_TIMEOUT)
    else:
        subprocess.run(shell, cwd=cwd, input=data + AFTER, stderr=subprocess.DEVNULL, env=env,
                       timeout=RUN_TIMEOUT)
    return directory


def differences_of(one, other, label, reference="host"):
    differences = []
    compare_outputs(RECORDED, one, other, label, differences, reference)
    compare_outputs(WRITTEN, os.path.join(one, "cwd"), os.path.join(other, "cwd"), label,
                    differences, reference)
    return differences


def write_model(directory, expected):
    cwd = fresh_directory(os.path.join(fresh_directory(directory), "cwd"))
    for name, content in expected.items():
        with open(os.path.join(cwd if name in WRITTEN else directory, name), "wb") as f:
            f.write(content)
    return directory


def parity(args):
    need_emulator(args.emulator)
    target = args.emulator + [os.path.abspath(args.exe)]
    host = [os.path.abspath(args.host_exe)]
    failed = total = 0
    for i, (name, replies, dirs, no87, *closed) in enumerate(CASES, 1):
        options = dict(dirs=dirs, no87=no87, closed=closed[0] if closed else None)
        for source in ("file", "pipe"):
            base = os.path.join(args.work, f"C{i:02d}-{source}")
            data = replies.encode("latin-1")
            h = run(host, base + "-host", data, source=source, **options)
            t = run(target, base + "-target", data, source=source, **options)
            total += 1
            failed += not report(f"{name} ({source})", differences_of(h, t, "target"))
    # Held to the model, and so the host build too.
    for i, (name, replies, expected) in enumerate(generated_cases(args.generated), 1):
        for source in ("file", "pipe"):
            base = os.path.join(args.work, f"G{i:02d}-{source}")
            data = replies.encode("latin-1")
            m = write_model(base + "-model", expected)
            h = run(host, base + "-host", data, source=source)
            t = run(target, base + "-target", data, source=source)
            total += 1
            failed += not report(f"{name} ({source})", differences_of(m, t, "target", "model") +
                                 differences_of(m, h, "host", "model"))
    print(f"{total - failed} passed, {failed} failed")
    return 1 if failed else 0


def main():
    # The emulator's words come first and may start with a dash (-L, -cpu): split them off.
    argv = sys.argv[1:]
    emulator = []
    if "--emulator" in argv:
        at = argv.index("--emulator")
        end = next((j for j in range(at + 1, len(argv)) if argv[j].startswith("--")), len(argv))
        emulator = argv[at + 1:end]
        argv = argv[:at] + argv[end:]
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["unit", "parity"])
    parser.add_argument("--tests")
    parser.add_argument("--exclude", nargs="*", default=[])
    parser.add_argument("--exe")
    parser.add_argument("--host-exe")
    parser.add_argument("--work")
    parser.add_argument("--generated", type=int, default=40)
    args = parser.parse_args(argv)
    args.emulator = emulator
    if not emulator:
        parser.error("--emulator is needed")
    if args.work:
        os.makedirs(args.work, exist_ok=True)
    return {"unit": unit, "parity": parity}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
