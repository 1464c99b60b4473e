#!/usr/bin/env python3
"""Runs a program in the foreground of the terminal as a process group of its own, as a job
control shell does, but never takes the terminal back when the program stops: a stop lasts
until the program is continued, whoever continues it, so a test sees whether the program
itself stays stopped. Then, like the panes of tmux_lib.sh: the mode before and after, the exit
code, "[program ended]".

Usage: foreground_runner.py DIR PROGRAM
"""
import os
import signal
import subprocess
import sys
import time


def take_terminal():
    # A process outside the foreground may move it only with SIGTTOU ignored.
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(0, os.getpgrp())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)


def main():
    directory, program = sys.argv[1], sys.argv[2]
    os.chdir(directory)
    with open("before", "w") as f:
        subprocess.run(["stty", "-g"], stdout=f, check=False)
    pid = os.fork()
    if pid == 0:
        os.setpgid(0, 0)
        take_terminal()
        os.execv(program, [program])
    # Stops are not waited for: only the end is.
    _, status = os.waitpid(pid, 0)
    take_terminal()
    code = os.waitstatus_to_exitcode(status)
    with open("rc", "w") as f:
        f.write(f"{code if code >= 0 else 128 - code}\n")
    with open("after", "w") as f:
        subprocess.run(["stty", "-g"], stdout=f, check=False)
    print("[program ended]", flush=True)
    time.sleep(600)


main()
