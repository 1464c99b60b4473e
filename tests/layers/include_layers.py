#!/usr/bin/env python3
"""Checks that every #include "..." under src/ keeps to the layers of the tree.

Each folder of the core includes only the folders below it; console and files stand side by
side and include neither the other. The shared platform layer includes only itself, an
implementation folder (posix/, dos/, windows/) includes only the shared platform layer and
itself, and only an implementation's main.cpp, the composition root, includes the program.
Includes are written from src/ ("console/screen.h"), so a name without a folder is refused too.

Usage: include_layers.py SRC_DIR. Before the tree is read, the rule is run over a table of cases,
so that a rule that lets everything through fails as well.
"""
import pathlib
import re
import sys

# The core's folders, lowest first; a folder includes the folders of a lower rank and its own.
RANK = {"platform": 0, "runtime": 1, "console": 2, "files": 2, "dialogue": 3, "lifetime": 4}
IMPLEMENTATIONS = {"posix", "dos", "windows"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def place(path):
    """The folder a path under src/ belongs to: a core folder, or 'platform/<impl>'."""
    parts = pathlib.PurePosixPath(path).parts
    if len(parts) < 2 or parts[0] not in RANK:
        return None
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1] if parts[1] in IMPLEMENTATIONS else None
    return parts[0]


def refusal(source, included):
    """Why `source` (a path under src/) may not include `included`, or None when it may."""
    into = place(included)
    if into is None:
        return "not a header of a known folder, written from src/"
    home = place(source)
    if home.startswith("platform/"):
        if into == home or into == "platform":
            return None
        if pathlib.PurePosixPath(source).name == "main.cpp" and not into.startswith("platform/"):
            return None  # the composition root puts the program on the machine
        return "a machine's implementation includes only platform/ and its own folder"
    if into.startswith("platform/"):
        return "the core does not include a machine's implementation"
    if into == home:
        return None
    if RANK[into] < RANK[home]:
        return None
    if RANK[into] == RANK[home]:
        return f"{home}/ and {into}/ stand side by side and include neither the other"
    return f"{home}/ is below {into}/"


# (source, include, allowed): the rule's own cases.
CASES = [
    ("platform/teletype.h", "platform/machine.h", True),
    ("platform/machine.h", "runtime/errors.h", False),            # the base reaching up
    ("platform/teletype.cpp", "platform/posix/cp437.h", False),   # shared model on a host
    ("platform/posix/presenter.cpp", "platform/display_buffer.h", True),
    ("platform/posix/presenter.cpp", "platform/posix/ecma48.h", True),
    ("platform/posix/posix_files.cpp", "files/critical_error.h", False),
    ("platform/posix/posix_machine.cpp", "platform/dos/services.h", False),
    ("platform/dos/main.cpp", "lifetime/program.h", True),
    ("platform/dos/main.cpp", "platform/posix/cp437.h", False),
    ("runtime/messages.cpp", "platform/machine.h", True),
    ("runtime/errors.h", "console/screen.h", False),
    ("console/screen.cpp", "runtime/errors.h", True),
    ("console/screen.cpp", "files/output_files.h", False),        # side by side
    ("files/output_files.cpp", "console/screen.h", False),
    ("console/screen.cpp", "dialogue/texts.h", False),
    ("console/screen.cpp", "platform/posix/presenter.h", False),
    ("dialogue/operations.cpp", "console/screen.h", True),
    ("dialogue/operations.cpp", "files/output_files.h", True),
    ("dialogue/operations.h", "lifetime/program.h", False),
    ("lifetime/program.cpp", "dialogue/kelvncfg.h", True),
    ("lifetime/program.cpp", "screen.h", False),                  # not written from src/
]


def check_cases():
    wrong = [c for c in CASES if (refusal(c[0], c[1]) is None) != c[2]]
    for source, included, allowed in wrong:
        print(f"rule case wrong: {source} -> {included} should be "
              f"{'allowed' if allowed else 'refused'}")
    return not wrong


def check_tree(src):
    failures = 0
    files = sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp"))
    for path in files:
        source = path.relative_to(src).as_posix()
        if place(source) is None:
            print(f"{source}: not in a folder of the layers")
            failures += 1
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            why = refusal(source, m.group(1))
            if why is not None:
                print(f"{source}:{number}: includes \"{m.group(1)}\": {why}")
                failures += 1
    print(f"{len(files)} files read, {failures} includes against the layers")
    return failures == 0 and len(files) > 0


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    cases_ok = check_cases()
    tree_ok = check_tree(pathlib.Path(sys.argv[1]))
    return 0 if cases_ok and tree_ok else 1


if __name__ == "__main__":
    sys.exit(main())
