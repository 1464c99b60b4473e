"""What the parity tables of the DOS and Windows builds against the host build share: the
replies of a case, its fresh directory, and how two runs' outputs are read and compared."""

import os
import re
import shutil

# The first three replies of most cases.
BASE = ("My BBS", "Joe Sysop", "C:\\DOORS\\KV")

# The call-site segment of a report depends on where the program is loaded; the offset does not.
MASK = re.compile(rb" at address [0-9A-F]{4}:")


def lines(*replies):
    return "".join(r + "\r\n" for r in replies)


def fresh_directory(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def masked(data):
    return None if data is None else MASK.sub(b" at address ????:", data)


def read_or_none(path):
    """A file's bytes; a directory in its place stands for itself; None when there is neither."""
    if os.path.isdir(path):
        return b"<directory>"
    return open(path, "rb").read() if os.path.exists(path) else None


def compare_outputs(names, host_dir, other_dir, label, differences):
    """Adds a line to `differences` for each of `names` that the two runs left different (a
    report's call-site segment masked), the host's bytes above the other build's."""
    for name in names:
        host = masked(read_or_none(os.path.join(host_dir, name)))
        other = masked(read_or_none(os.path.join(other_dir, name)))
        if host != other:
            differences.append(f"{name}: host {host!r}\n{' ' * len(name)}  {label} {other!r}")


def report(name, differences):
    """Prints a case's verdict and what differed; True when nothing did."""
    print(("FAIL " if differences else "ok   ") + name)
    for d in differences:
        print("     " + d)
    return not differences
