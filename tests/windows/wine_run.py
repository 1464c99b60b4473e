#!/usr/bin/env python3
"""Runs the Windows build under wine and compares it with the host build.

  wine_run.py prefix  --wine WINE --prefix DIR                  a fresh wine prefix for the run
  wine_run.py pe      --objdump OBJDUMP --exe kelvncfg.exe --version VERSION
                                          PE32+, console, system DLLs only, version resource
  wine_run.py options --wine WINE --prefix DIR --exe EXE --host-exe kelvncfg
  wine_run.py parity  --wine WINE --prefix DIR --exe EXE --host-exe kelvncfg --work DIR
  wine_run.py long    --wine WINE --prefix DIR --exe EXE --host-exe kelvncfg --work DIR
                      --pipe-feeder pipe_feeder.exe
  wine_run.py faults  --wine WINE --prefix DIR --exe EXE --work DIR

Without wine (or objdump) a test prints SKIPPED and exits 77, except in CI (KELVN_CI set), where
it fails. Every run of the Windows program gets the same prefix, made once per test run by
`prefix`; wine's own messages are silenced with WINEDEBUG=-all.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from parity import (CASES, CLOSING, WHOLE, compare_outputs, fresh_directory,  # noqa: E402
                    lines, masked, read_or_none, report)

RUN_TIMEOUT = 60  # seconds for one run under wine, start-up of its server included
SKIP = 77

# The DLLs of Windows itself, which every Windows has in its system directory.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll", "advapi32.dll", "ntdll.dll"}


def skip_or_fail(why):
    if os.environ.get("KELVN_CI"):
        sys.exit(f"FAIL: {why} (required in CI)")
    print(f"SKIPPED: {why}")
    sys.exit(SKIP)


def wine_env(prefix, extra=None):
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
               # No downloads of wine's Mono and Gecko add-ons, no window.
               WINEDLLOVERRIDES="mscoree=;mshtml=")
    env.pop("DISPLAY", None)
    env.pop("NO87", None)
    env.update(extra or {})
    return env


def need_wine(args):
    if not args.wine or not os.path.exists(args.wine):
        skip_or_fail("wine64 not found (Debian installs it as /usr/lib/wine/wine64)")
    if not os.path.exists(os.path.join(args.prefix, "system.reg")):
        sys.exit(f"FAIL: no wine prefix at {args.prefix}; the prefix test makes it")


# ---- The prefix ---------------------------------------------------------------------------------

def prefix(args):
    if not args.wine or not os.path.exists(args.wine):
        skip_or_fail("wine64 not found (Debian installs it as /usr/lib/wine/wine64)")
    shutil.rmtree(args.prefix, ignore_errors=True)
    done = subprocess.run([args.wine, "wineboot", "--init"], env=wine_env(args.prefix),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    # wineboot returns before its server has written the registry; wait for the prefix to settle.
    subprocess.run([os.path.join(os.path.dirname(args.wine), "wineserver"), "-w"],
                   env=wine_env(args.prefix), capture_output=True, timeout=120)
    if done.returncode != 0 or not os.path.exists(os.path.join(args.prefix, "system.reg")):
        sys.exit(f"FAIL: wineboot: {done.stderr.decode(errors='replace')}")
    print(f"wine prefix ready at {args.prefix}")
    return 0


# ---- The executable itself ------------------------------------------------------------------------

def pe(args):
    if not args.objdump or not os.path.exists(args.objdump):
        skip_or_fail("x86_64-w64-mingw32-objdump not found")
    text = subprocess.run([args.objdump, "-p", args.exe], capture_output=True, check=True,
                          text=True).stdout
    failures = []
    if not re.search(r"^Magic\s+020b\s+\(PE32\+\)", text, re.M):
        failures.append("not a PE32+ image")
    if not re.search(r"^Subsystem\s+00000003\s+\(Windows CUI\)", text, re.M):
        failures.append("not a console program")
    dlls = {d.lower() for d in re.findall(r"DLL Name: (\S+)", text)}
    foreign = sorted(dlls - SYSTEM_DLLS)
    if foreign:
        failures.append(f"needs DLLs outside Windows: {', '.join(foreign)}")
    failures += version_resource_failures(args)
    for f in failures:
        print(f"FAIL {f}")
    print(f"imports: {', '.join(sorted(dlls))}; version resource {args.version}")
    return 1 if failures else 0


def version_resource_failures(args):
    """The version resource in the executable's .rsrc section: the binary file and product
    versions (VS_FIXEDFILEINFO, after its signature FEEF04BD) and the FileVersion and
    ProductVersion texts, all the project's version."""
    dump = subprocess.run([args.objdump, "-s", "-j", ".rsrc", args.exe], capture_output=True,
                          text=True).stdout
    data = bytearray()
    for line in dump.splitlines():
        match = re.match(r"^ [0-9a-f]+ ((?:[0-9a-f]{2,8} ?){1,4})", line)
        if match:
            data += bytes.fromhex(match.group(1).replace(" ", ""))
    at = data.find(bytes.fromhex("bd04effe"))
    if at < 0:
        return ["no version resource"]
    words = [int.from_bytes(data[at + offset:at + offset + 2], "little")
             for offset in (10, 8, 14, 12, 18, 16, 22, 20)]
    expected = [int(part) for part in (args.version.split(".") + ["0"] * 4)[:4]]
    failures = []
    if words[:4] != expected:
        failures.append(f"file version {words[:4]}, expected {expected}")
    if words[4:] != expected:
        failures.append(f"product version {words[4:]}, expected {expected}")
    for name in ("FileVersion", "ProductVersion"):
        text = (name + "\0").encode("utf-16-le")
        value = (args.version + "\0").encode("utf-16-le")
        at = data.find(text)
        # The value follows its name, aligned to 32 bits.
        start = at + len(text) + (-(at + len(text)) % 4)
        if at < 0 or data[start:start + len(value)] != value:
            failures.append(f"no {name} {args.version} in the version resource")
    return failures


def run_wine(args, exe_args, directory, stdin_bytes=b"", extra_env=None):
    done = subprocess.run([args.wine, os.path.abspath(args.exe)] + exe_args, cwd=directory,
                          input=stdin_bytes, capture_output=True, timeout=RUN_TIMEOUT,
                          env=wine_env(args.prefix, extra_env))
    return done.returncode, done.stdout


def options(args):
    """The options: --version as the host's, with the line ends of Windows; the usage for /? as
    for --help, naming the slash form; an unknown option, '/' or '-', refused on standard error
    with exit code 2. None touches a file."""
    need_wine(args)
    work = fresh_directory(os.path.join(os.path.dirname(args.prefix), "options"))
    host = subprocess.run([args.host_exe, "--version"], cwd=work, capture_output=True,
                          timeout=RUN_TIMEOUT)
    code, usage = run_wine(args, ["--help"], work)
    # Each row: the option, the exit code, and what standard output must be.
    rows = (("--version", 0, host.stdout.replace(b"\n", b"\r\n")), ("/?", 0, usage),
            ("-h", 0, usage), ("/x", 2, b""), ("--hel", 2, b""))
    failed = 0
    if code != 0 or b"/?, -h, -?, --help" not in usage or b"\n" in usage.replace(b"\r\n", b""):
        failed += 1
        print(f"FAIL --help: exit {code}\n  {usage!r}")
    for option, want_code, want_out in rows:
        done = subprocess.run([args.wine, os.path.abspath(args.exe), option], cwd=work,
                              capture_output=True, timeout=RUN_TIMEOUT,
                              env=wine_env(args.prefix, None))
        named = want_code == 0 or f"unknown option '{option}'\r\n".encode() in done.stderr
        if done.returncode != want_code or done.stdout != want_out or not named:
            failed += 1
            print(f"FAIL {option}: exit {done.returncode}\n  {done.stdout!r}\n  {done.stderr!r}")
        else:
            print(f"ok   {option}")
    if os.listdir(work):
        failed += 1
        print(f"FAIL the options left files: {os.listdir(work)}")
    return 1 if failed else 0


# ---- Parity with the host build ---------------------------------------------------------------------

OUTPUTS = ("OUT.TXT", "KELVN.CFG", "KELVN.BAT")


def run_case(exe_cmd, directory, data, dirs, no87, env, closed=None):
    for d in dirs:
        os.makedirs(os.path.join(directory, d))
    env = dict(env)
    if no87 is not None:
        env["NO87"] = no87
    if closed is not None:
        exe_cmd = ["sh", "-c", CLOSING[closed]] + exe_cmd
    with open(os.path.join(directory, "OUT.TXT"), "wb") as out:
        done = subprocess.run(exe_cmd, cwd=directory, input=data, stdout=out,
                              stderr=subprocess.DEVNULL, env=env, timeout=RUN_TIMEOUT)
    return done.returncode


def parity(args):
    need_wine(args)
    failed = 0
    host_env = dict(os.environ)
    host_env.pop("NO87", None)
    for i, (name, text, dirs, no87, *closed) in enumerate(CASES, 1):
        data = text.encode("latin-1")
        closed = closed[0] if closed else None
        host_dir = fresh_directory(os.path.join(args.work, f"C{i:02d}", "host"))
        wine_dir = fresh_directory(os.path.join(args.work, f"C{i:02d}", "wine"))
        host_code = run_case([os.path.abspath(args.host_exe)], host_dir, data, dirs, no87,
                             host_env, closed)
        wine_code = run_case([args.wine, os.path.abspath(args.exe)], wine_dir, data, dirs, no87,
                             wine_env(args.prefix), closed)
        differences = []
        compare_outputs(OUTPUTS, host_dir, wine_dir, "windows", differences)
        if host_code != wine_code:
            differences.append(f"exit code: host {host_code}, windows {wine_code}")
        failed += not report(name, differences)
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


# ---- Long redirected runs ---------------------------------------------------------------------------

# How each long run's input comes in, as a shell command around the program ("$@"): a file or a
# POSIX pipe that the next command (cat) goes on reading after the run, as a script's next line
# would. The program's exit code is the command's.
SHARED_INPUT = {
    "file": '{ "$@" >OUT.TXT; code=$?; cat >LEFT.TXT; exit $code; } <../input.txt',
    "pipe": 'cat ../input.txt | { "$@" >OUT.TXT; code=$?; cat >LEFT.TXT; exit $code; }',
}
LONG_OUTPUTS = OUTPUTS + ("LEFT.TXT",)
REST = "\nREST\r\n"  # after the last reply: what the next reader is to get, the line feed too


def long_cases():
    """Each case: a name, the input (REST follows it), and how it comes in: "file", "pipe", or
    "windows pipe", a pipe that Windows makes (pipe_feeder.exe), which the Linux build is given as
    a POSIX pipe. A POSIX pipe reaches a program under wine a byte at a time."""
    wrong = lines(*WHOLE) + "3\r\n" * 100000 + lines("1", "D:\\BBS\\")
    line = "A" * 10000000 + "\r\n" + lines(*WHOLE[1:], "1", "D:\\BBS\\")
    broken = lines(*WHOLE) + "3\r\n" * 30000 + "Nig\x03"  # the break byte ends the run there
    return [
        ("100,000 wrong choices from a file", wrong, "file"),
        ("100,000 wrong choices through a pipe", wrong, "pipe"),
        ("100,000 wrong choices through a Windows pipe", wrong, "windows pipe"),
        ("a 10 MB reply line from a file", line, "file"),
        ("a 10 MB reply line through a Windows pipe", line, "windows pipe"),
        ("a break after 30,000 wrong choices, from a file", broken, "file"),
        ("a break after 30,000 wrong choices, through a Windows pipe", broken, "windows pipe"),
    ]


def windows_path(path):
    """A path of this machine as a program under wine names it (wine maps / to drive Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_long(command, how, directory, env):
    with open(os.path.join(directory, "OUT.TXT"), "wb") as out:
        done = subprocess.run(command if how == "windows pipe" else
                              ["sh", "-c", SHARED_INPUT[how], "sh"] + command,
                              cwd=directory, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.DEVNULL, env=env, timeout=RUN_TIMEOUT)
    return done.returncode


def first_difference(a, b):
    """Where two byte strings part, for a report that does not print megabytes."""
    if a is None or b is None:
        return f"{'missing' if a is None else len(a)} against {'missing' if b is None else len(b)}"
    at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    return f"{len(a)} bytes against {len(b)}, first apart at {at}: {a[at:at + 40]!r} {b[at:at + 40]!r}"


def long_runs(args):
    """Long redirected runs under wine, byte for byte as the Linux build gives them: the output,
    both files, the exit code, and the input left for the next reader."""
    need_wine(args)
    failed = 0
    host_env = dict(os.environ)
    host_env.pop("NO87", None)
    for i, (name, text, how) in enumerate(long_cases(), 1):
        case = fresh_directory(os.path.join(args.work, f"L{i:02d}"))
        with open(os.path.join(case, "input.txt"), "wb") as f:
            f.write((text + REST).encode("latin-1"))
        host_dir = fresh_directory(os.path.join(case, "host"))
        wine_dir = fresh_directory(os.path.join(case, "wine"))
        host_code = run_long([os.path.abspath(args.host_exe)], "pipe" if how == "windows pipe" else how,
                             host_dir, host_env)
        wine_exe = [args.wine, os.path.abspath(args.exe)]
        if how == "windows pipe":
            wine_exe = [args.wine, os.path.abspath(args.pipe_feeder), "..\\input.txt", "LEFT.TXT",
                        windows_path(args.exe)]
        wine_code = run_long(wine_exe, how, wine_dir, wine_env(args.prefix))
        differences = []
        for output in LONG_OUTPUTS:
            host = masked(read_or_none(os.path.join(host_dir, output)))
            other = masked(read_or_none(os.path.join(wine_dir, output)))
            if host != other:
                differences.append(f"{output}: host and windows {first_difference(host, other)}")
        if host_code != wine_code:
            differences.append(f"exit code: host {host_code}, windows {wine_code}")
        failed += not report(name, differences)
    print(f"{len(long_cases()) - failed} passed, {failed} failed")
    return 1 if failed else 0


# ---- Real file faults -------------------------------------------------------------------------------

REPLIES = lines(*WHOLE, "1", "D:\\BBS\\").encode("ascii")
CFG = b"North Star BBS\r\nNight Owl\r\n"
OLD = b"old settings\r\n"


def line_after(out, heading):
    """The first line of `out` that is not empty after the line `heading`, without its end."""
    rows = out.split(b"\r\n")
    if heading not in rows:
        return None
    return next((r for r in rows[rows.index(heading) + 1:] if r), None)


def faults(args):
    need_wine(args)
    checks = []

    def check(name, ok):
        checks.append(ok)
        print(f"{'ok  ' if ok else 'FAIL'} {name}")

    report = re.compile(rb"^(\S.*) in module KELVNCFG at address [0-9A-F]{4}:[0-9A-F]{4}$")

    def reported(out, heading):
        m = report.match(line_after(out, heading) or b"")
        return m.group(1).decode() if m else None

    # A read-only settings file: error 75 at the open, the file as it was.
    d = fresh_directory(os.path.join(args.work, "read-only"))
    cfg = os.path.join(d, "KELVN.CFG")
    with open(cfg, "wb") as f:
        f.write(OLD)
    os.chmod(cfg, 0o444)
    code, out = run_wine(args, [], d, REPLIES)
    check("read-only KELVN.CFG: exit code 0", code == 0)
    check("read-only KELVN.CFG: Path/File access error at the open",
          reported(out, b"- KELVN.CFG Options -") == "Path/File access error")
    check("read-only KELVN.CFG: unchanged", read_or_none(cfg) == OLD)
    check("read-only KELVN.CFG: no batch file", read_or_none(os.path.join(d, "KELVN.BAT")) is None)

    # A directory in the batch file's place: error 75 at its open; the settings file is written.
    d = fresh_directory(os.path.join(args.work, "directory"))
    os.makedirs(os.path.join(d, "KELVN.BAT"))
    code, out = run_wine(args, [], d, REPLIES)
    check("directory KELVN.BAT: exit code 0", code == 0)
    check("directory KELVN.BAT: Path/File access error at the open",
          reported(out, b"- Batch File Options -") == "Path/File access error")
    check("directory KELVN.BAT: settings file written", read_or_none(os.path.join(d, "KELVN.CFG")) == CFG)

    # An existing settings file is replaced, not appended to, names matched without case.
    d = fresh_directory(os.path.join(args.work, "existing"))
    with open(os.path.join(d, "kelvn.cfg"), "wb") as f:
        f.write(OLD * 10)
    code, out = run_wine(args, [], d, REPLIES)
    check("existing kelvn.cfg: replaced in place",
          sorted(os.listdir(d)) == ["KELVN.BAT", "kelvn.cfg"] and
          read_or_none(os.path.join(d, "kelvn.cfg")) == CFG)

    two_runs(args, check)
    print(f"{sum(checks)} passed, {len(checks) - sum(checks)} failed")
    return 0 if all(checks) else 1


def two_runs(args, check):
    """The first run holds KELVN.CFG open while it waits for its first reply; a second run in the
    same directory gets error 70 at its open; the first then completes with its file whole."""
    d = fresh_directory(os.path.join(args.work, "two"))
    first_out = os.path.join(args.work, "first.out")
    with open(first_out, "wb") as out:
        first = subprocess.Popen([args.wine, os.path.abspath(args.exe)], cwd=d,
                                 stdin=subprocess.PIPE, stdout=out, stderr=subprocess.DEVNULL,
                                 env=wine_env(args.prefix))
        try:
            deadline = time.time() + RUN_TIMEOUT
            while b"Enter the BBS name" not in (read_or_none(first_out) or b""):
                if time.time() > deadline or first.poll() is not None:
                    check("first run: waits at its first question", False)
                    return
                time.sleep(0.1)
            code, out = run_wine(args, [], d, REPLIES)
            check("second run: exit code 0", code == 0)
            rows = out.split(b"\r\n")
            second = line_after(out, b"- KELVN.CFG Options -") or b""
            check("second run: Permission denied at the open",
                  re.match(rb"^Permission denied in module KELVNCFG at address ", second) is not None)
            check("second run: asked nothing", not any(r.startswith(b"Enter the BBS") for r in rows))
            first.stdin.write(REPLIES)
            first.stdin.close()
            first.wait(timeout=RUN_TIMEOUT)
        finally:
            if first.poll() is None:
                first.kill()
    check("first run: exit code 0", first.returncode == 0)
    check("first run: completed",
          b"KELVN.BAT written to current directory." in (read_or_none(first_out) or b""))
    check("first run: settings file whole", read_or_none(os.path.join(d, "KELVN.CFG")) == CFG)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["prefix", "pe", "options", "parity", "long", "faults"])
    parser.add_argument("--wine", default="")
    parser.add_argument("--prefix", default="")
    parser.add_argument("--objdump", default="")
    parser.add_argument("--exe")
    parser.add_argument("--version", default="")
    parser.add_argument("--host-exe")
    parser.add_argument("--work")
    parser.add_argument("--pipe-feeder")
    args = parser.parse_args()
    if args.work:
        os.makedirs(args.work, exist_ok=True)
    return {"prefix": prefix, "pe": pe, "options": options, "parity": parity, "long": long_runs,
            "faults": faults}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
