#!/usr/bin/env python3
"""What the program costs on a real terminal, beside bash's readline (TERM=xterm unless told, 25x80 pty).

- Bytes per key: the same keys typed at the same prompt into kelvncfg and into bash's `read -e`
  (readline), each counted from the key to the moment the output goes quiet: keys at a short
  reply, the letter that fills the row's last column, erasing a short reply, and the keys of a
  reply that goes on past the row's end.
- The first prompt: how long after the start it shows on a terminal that answers no query,
  and on one that answers the cursor-style and device-attributes queries at once.

Run by hand: terminal_vs_readline.py [--term=NAME] KELVNCFG [rounds]. It prints figures (medians, as the
machine may be shared) and judges nothing; --quick runs one round to keep it working.
"""
import os
import pty
import select
import shutil
import statistics
import struct
import sys
import tempfile
import time
import fcntl
import termios

PROMPT = b"Enter the BBS name     : "
# What shows that the prompt is drawn (the blanks before the colon may go out as a move).
PROMPT_SHOWN = b"BBS name"
LEFT, RIGHT, HOME, END, BACKSPACE = b"\x1b[D", b"\x1b[C", b"\x1b[H", b"\x1b[F", b"\x7f"
# Each scene: what is typed into a fresh reply, then the keys in order, each as
# (name, kelvncfg's key, readline's key). A key without a name moves the cursor between the keys
# that are counted. Esc erases kelvncfg's reply, Ctrl-U readline's.
SCENES = [
    ("after 'North Star'", b"North Star", [
        ("letter", b"x", b"x"),
        ("blank", b" ", b" "),
        ("Left", LEFT, LEFT),
        ("Backspace", BACKSPACE, BACKSPACE),
        ("Home", HOME, HOME),
        ("End", END, END),
    ]),
    ("a 10-character reply", b"North Star", [("erase it", b"\x1b", b"\x15")]),
    # The prompt has 25 columns: the 55th character of the reply fills the row's last one.
    ("54 characters, up to the row's last column", b"n" * 54, [
        ("letter", b"x", b"x"),
    ]),
    ("70 characters, 15 of them on the next row", b"abcdefghij" * 7, [
        ("letter", b"x", b"x"),
        ("Backspace", BACKSPACE, BACKSPACE),
        ("Left", LEFT, LEFT),
        ("Home", HOME, HOME),
        ("End", END, END),
    ] + [(None, LEFT, LEFT)] * 15 + [
        ("Left to the row above", LEFT, LEFT),
        ("Right to the row below", RIGHT, RIGHT),
        ("Backspace across the end", BACKSPACE, BACKSPACE),
        ("letter across the end", b"y", b"y"),
        ("erase it", b"\x1b", b"\x15"),
    ]),
]
TERM = "xterm"  # --term=NAME for another
QUIET = 0.15  # seconds without output that end a key's answer


def spawn(argv, cwd):
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        env = dict(os.environ, TERM=TERM, LC_ALL="C.UTF-8")
        env.pop("TMUX", None)
        os.execvpe(argv[0], argv, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd


def read_until(fd, want, answer=None, timeout=5.0):
    """Output until `want` appears; `answer` maps queries to the terminal's replies."""
    got = b""
    end = time.monotonic() + timeout
    answered = set()
    while want not in got and time.monotonic() < end:
        r, _, _ = select.select([fd], [], [], 0.01)
        if not r:
            continue
        try:
            got += os.read(fd, 65536)
        except OSError:
            break
        for query, reply in (answer or {}).items():
            if query in got and query not in answered:
                answered.add(query)
                os.write(fd, reply)
    return got


def drain(fd, quiet=QUIET):
    got = b""
    while True:
        r, _, _ = select.select([fd], [], [], quiet)
        if not r:
            return got
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return got
        if not chunk:
            return got
        got += chunk


def finish(pid, fd):
    try:
        os.kill(pid, 9)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    os.close(fd)


def key_bytes(argv, cwd, typed, keys, theirs):
    pid, fd = spawn(argv, cwd)
    # The terminal answers the start-up queries, as xterm does: until the device attributes have
    # come, a lone Esc waits for what may be the rest of an answer.
    read_until(fd, PROMPT_SHOWN, ANSWERS)
    drain(fd)
    os.write(fd, typed)
    drain(fd)
    counts = []
    for name, ours_key, their_key in keys:
        os.write(fd, their_key if theirs else ours_key)
        got = len(drain(fd))
        if name:
            counts.append(got)
    finish(pid, fd)
    return counts


ANSWERS = {b"\x1bP$q q\x1b\\": b"\x1bP1$r2 q\x1b\\", b"\x1b[c": b"\x1b[?62;22c"}


def first_prompt(binary, cwd, answering):
    start = time.monotonic()
    pid, fd = spawn([binary], cwd)
    read_until(fd, PROMPT_SHOWN, ANSWERS if answering else None)
    took = time.monotonic() - start
    finish(pid, fd)
    return took


def main():
    global TERM
    for a in sys.argv[1:]:
        if a.startswith("--term="):
            TERM = a[len("--term="):]
    args = [a for a in sys.argv[1:] if a != "--quick" and not a.startswith("--term=")]
    quick = "--quick" in sys.argv[1:]
    binary = os.path.realpath(args[0])
    rounds = 1 if quick else int(args[1]) if len(args) > 1 else 5
    work = tempfile.mkdtemp(prefix="kelvn-term-")
    try:
        readline = ["bash", "--norc", "--noprofile", "-c",
                    "read -e -p '%s' reply" % PROMPT.decode()]
        print("Bytes per key at the first prompt (TERM=%s, median of %d)" % (TERM, rounds))
        for title, typed, keys in SCENES:
            ours = [key_bytes([binary], work, typed, keys, False) for _ in range(rounds)]
            theirs = [key_bytes(readline, work, typed, keys, True) for _ in range(rounds)]
            print("  %s" % title)
            print("    %-26s %9s %9s" % ("key", "kelvncfg", "readline"))
            names = [name for name, _, _ in keys if name]
            for i, name in enumerate(names):
                a = statistics.median(r[i] for r in ours)
                b = statistics.median(r[i] for r in theirs)
                print("    %-26s %9g %9g" % (name, a, b))
        silent, answering = [], []
        for _ in range(rounds):
            silent.append(first_prompt(binary, work, False))
            answering.append(first_prompt(binary, work, True))
        a, b = statistics.median(silent) * 1e3, statistics.median(answering) * 1e3
        print("\nFirst prompt after the start (median of %d)" % rounds)
        print("  terminal answering no query   %8.1f ms" % a)
        print("  terminal answering at once    %8.1f ms" % b)
        print("  ratio                         %8.2f" % (a / b))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
