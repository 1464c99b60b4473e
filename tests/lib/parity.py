"""What the parity tables of the DOS, Windows and ARM builds against the host build share: the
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


# The redirected runs that another build of the program must give byte for byte as the host build
# does (the Windows build under wine, the ARM builds under qemu).
WHOLE = ("North Star BBS", "Night Owl", "D:\\DOORS\\KV")

# Each case: a name, the bytes of standard input, directories made first, the NO87 value, and
# optionally the standard handle the program starts without ("stdin" or "stdout").
CASES = [
    ("whole run", lines(*WHOLE, "abc", "1E39", "3", "1", "D:\\BBS\\"), (), None),
    ("first choice", lines(*BASE, "1", "C:\\BBS"), (), None),
    ("second choice", lines(*BASE, "2", "C:\\BBS\\NODE1\\"), (), None),
    ("wrong choices", lines(*BASE, "3", "0", "-1", "2.5", "2", "D:\\"), (), None),
    ("refused choices", lines(*BASE, "one", "1,2", "&H", "\"1\"", "1", "C:\\BBS"), (), None),
    ("conversion errors", lines(*BASE, "1E39", "&H10000", "99999999999", "&O1", "C:\\BBS"), (), None),
    ("number forms", lines(*BASE, " +1.0E0 ", "C:\\BBS"), (), None),
    ("editing bytes", "Bad\x08\x08\x08My\tBBS\r\n\x1bgone\x1bJoe\x01\x7f\xe9\x1d\x1d\x12X\r\n"
                      "C:\\DOORS\x0b\x0e\\KV\x05\r\n1\r\nC:\\BBS\r\n", (), None),
    ("quotes and commas", lines("\"Quoted, BBS\"", "Joe, Sysop", "  C:\\DOORS  ", "1", "C:\\BBS"),
     (), None),
    ("long reply", lines("B" * 300, "Joe", "C:\\DOORS", "1", "C:\\BBS"), (), None),
    ("high bytes", lines("Caf\x82 \xb0\xb1\xb2", "\xe1\xfd\x1a", "C:\\DOORS", "2", "C:\\BBS"), (), None),
    ("line feeds only", "My BBS\nJoe\nC:\\DOORS\n1\nC:\\BBS\n", (), None),
    ("end of input", lines("My BBS", "Joe Sysop"), (), None),
    ("end inside a reply", lines(*BASE, "1") + "C:\\BB", (), None),
    ("empty input", "", (), None),
    ("break byte", lines("My BBS", "Joe Sysop") + "C:\\DO\x03ORS\r\n1\r\nC:\\BBS\r\n", (), None),
    ("break in the choice", lines(*BASE) + "\x03", (), None),
    ("NO87 set", lines(*BASE, "1", "C:\\BBS"), (), "  no chip"),
    ("NO87 empty", lines(*BASE, "1", "C:\\BBS"), (), ""),
    ("directory KELVN.CFG", lines(*BASE, "1", "C:\\BBS"), ("KELVN.CFG",), None),
    ("directory KELVN.BAT", lines(*BASE, "1", "C:\\BBS"), ("KELVN.BAT",), None),
    ("closed standard input", "", (), None, "stdin"),
    ("closed standard output", lines(*BASE, "1", "C:\\BBS"), (), None, "stdout"),
]

# How a shell starts a program without one of its standard handles.
CLOSING = {None: None, "stdin": "exec <&- \"$0\" \"$@\"", "stdout": "exec >&- \"$0\" \"$@\""}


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


def compare_outputs(names, host_dir, other_dir, label, differences, reference="host"):
    """Adds a line to `differences` for each of `names` that the two runs left different (a
    report's call-site segment masked), the reference's bytes (the host build's, unless named
    otherwise) above the other build's."""
    for name in names:
        host = masked(read_or_none(os.path.join(host_dir, name)))
        other = masked(read_or_none(os.path.join(other_dir, name)))
        if host != other:
            differences.append(f"{name}: {reference} {host!r}\n{' ' * len(name)}  {label} {other!r}")


def report(name, differences):
    """Prints a case's verdict and what differed; True when nothing did."""
    print(("FAIL " if differences else "ok   ") + name)
    for d in differences:
        print("     " + d)
    return not differences
