#!/usr/bin/env python3
"""What the program costs on a real terminal, beside bash's readline (TERM=xterm, 25x80 pty).

- Bytes per key: the same keys typed at the same prompt into kelvncfg and into bash's `read -e`
  (readline), each counted from the key to the moment the output goes quiet.
- The first prompt: how long after the start it shows on a terminal that answers no query,
  and on one that answers the cursor-style and device-attributes queries at once.

Run by hand: terminal_vs_readline.py KELVNCFG [rounds]. It prints figures (medians, as the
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
# The keys, in the order typed, after "North Star" is in the reply.
KEYS = [
    ("letter", b"x"),
    ("blank", b" "),
    ("Left", b"\x1b[D"),
    ("Backspace", b"\x7f"),
    ("Home", b"\x1b[H"),
    ("End", b"\x1b[F"),
]
QUIET = 0.15  # seconds without output that end a key's answer


def spawn(argv, cwd):
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        env = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8")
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


def key_bytes(argv, cwd):
    pid, fd = spawn(argv, cwd)
    read_until(fd, PROMPT_SHOWN)
    drain(fd)
    os.write(fd, b"North Star")
    drain(fd)
    counts = {}
    for name, key in KEYS:
        os.write(fd, key)
        counts[name] = len(drain(fd))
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
    args = [a for a in sys.argv[1:] if a != "--quick"]
    quick = len(args) != len(sys.argv) - 1
    binary = os.path.realpath(args[0])
    rounds = 1 if quick else int(args[1]) if len(args) > 1 else 5
    work = tempfile.mkdtemp(prefix="kelvn-term-")
    try:
        readline = ["bash", "--norc", "--noprofile", "-c",
                    "read -e -p '%s' reply" % PROMPT.decode()]
        ours = [key_bytes([binary], work) for _ in range(rounds)]
        theirs = [key_bytes(readline, work) for _ in range(rounds)]
        print("Bytes per key at the first prompt, after 'North Star' (TERM=xterm, median of %d)"
              % rounds)
        print("  %-10s %9s %9s" % ("key", "kelvncfg", "readline"))
        for name, _ in KEYS:
            a = statistics.median(r[name] for r in ours)
            b = statistics.median(r[name] for r in theirs)
            print("  %-10s %9g %9g" % (name, a, b))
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
