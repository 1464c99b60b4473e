#!/usr/bin/env python3
"""A driver that holds the program's standard input and output on two pipes and answers each
prompt only once it has seen it, as expect does: the whole dialogue completes, a wrong choice
and its redo included, so no text waits in a buffer while the program waits for input."""
import os
import select
import subprocess
import sys
import tempfile
import time

TIMEOUT_S = 10

# Each step: the text that must arrive, then the reply that answers it.
STEPS = [
    (b"Enter the BBS name     : ", b"North Star BBS\r\n"),
    (b"Enter the SysOp's name : ", b"Night Owl\r\n"),
    (b"Directory of the Kelvane program : ", b"D:\\DOORS\\KV\r\n"),
    (b"Your choice: ", b"3\r\n"),
    (b"Enter 1 or 2...\r\n\r\nUse [1] DOOR.SYS  ... or ... [2] DORINFO1.DEF\r\nYour choice: ",
     b"2\r\n"),
    (b"Enter the complete path of DORINFO1.DEF : ", b"D:\\BBS\\\r\n"),
]
LAST = b"KELVN.BAT written to current directory.\r\n"


def read_until(out, seen, wanted):
    """Reads the output until `wanted` follows what was already matched; False on timeout."""
    deadline = time.monotonic() + TIMEOUT_S
    while wanted not in seen.text[seen.matched:]:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([out], [], [], left)[0]:
            return False
        chunk = os.read(out.fileno(), 65536)
        if not chunk:
            return False
        seen.text += chunk
    seen.matched = seen.text.index(wanted, seen.matched) + len(wanted)
    return True


class Seen:
    text = b""
    matched = 0


def main():
    binary = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        program = subprocess.Popen([binary], cwd=work, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE)
        seen = Seen()
        failure = None
        for prompt, reply in STEPS:
            if not read_until(program.stdout, seen, prompt):
                failure = f"no {prompt!r} within {TIMEOUT_S} s; last: {seen.text[-80:]!r}"
                break
            # The whole prompt has come and the program now waits: nothing more may follow.
            if select.select([program.stdout], [], [], 0.05)[0]:
                failure = f"output after {prompt!r} before its reply"
                break
            program.stdin.write(reply)
            program.stdin.flush()
        if failure is None and not read_until(program.stdout, seen, LAST):
            failure = f"no end line; last: {seen.text[-80:]!r}"
        program.stdin.close()
        try:
            code = program.wait(TIMEOUT_S)
        except subprocess.TimeoutExpired:
            program.kill()
            code = "none (killed)"
        if failure is None and code != 0:
            failure = f"exit code {code}"
        if failure is None:
            with open(os.path.join(work, "KELVN.BAT"), "rb") as f:
                if b"KELVN.EXE DORINFO1.DEF\r\n" not in f.read():
                    failure = "KELVN.BAT lacks the drop file"
    if failure:
        print("FAIL:", failure)
        return 1
    print("the two-pipe dialogue completed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
