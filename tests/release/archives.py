#!/usr/bin/env python3
"""The release archives in a build tree: names, members, the executables they carry and the
rules of their texts.

  archives.py BUILD_DIR VERSION

The DOS archive, KC and the major, minor and patch version as two base-36 digits each, holds only
upper-case 8.3 names: the build's KELVNCFG.EXE, a FILE_ID.DIZ for a board's file area (at most 10
lines of at most 45 characters, naming the licence), KELVNCFG.DOC, the licence LICENSE.TXT and the
sample replies ANSWERS.TXT in DOS text (CR LF, code page 437, at most 79 columns). The Windows
archive, made when the Windows build is there, holds kelvncfg.exe, a README, the licence and the
same ANSWERS.TXT in CR LF text. The texts name ANSWERS.TXT, which is a whole run's five replies:
the build's own program, given it, writes both files. Members are sorted, share one time and carry no
extra fields, so that the archive's bytes do not depend on the machine."""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

build, version = pathlib.Path(sys.argv[1]), sys.argv[2]
failures = []
if shutil.which("zip") is None:
    if os.environ.get("KELVN_CI"):
        sys.exit("FAILED: zip missing (required in CI)")
    print("SKIPPED: zip missing, so the build makes no archives")
    sys.exit(77)


def check(condition, message):
    if not condition:
        failures.append(message)


DOS_NAME = re.compile(r"^[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?$")


def text_lines(name, data, max_columns):
    """Checks DOS text rules shared by every text member and returns its lines."""
    check(data.endswith(b"\r\n"), f"{name}: does not end with CR LF")
    check(data.count(b"\n") == data.count(b"\r\n") and data.count(b"\r") == data.count(b"\r\n"),
          f"{name}: a line end other than CR LF")
    check(b"\x1a" not in data and b"\t" not in data, f"{name}: holds an end-of-file byte or a tab")
    # Printable ASCII reads the same in code page 437 and everywhere else; UTF-8 would not.
    check(all(0x20 <= b < 0x7F or b in b"\r\n" for b in data), f"{name}: a byte outside ASCII")
    lines = data.decode("ascii", "replace").split("\r\n")[:-1]
    for number, line in enumerate(lines, 1):
        check(len(line) <= max_columns, f"{name}: line {number} is {len(line)} columns")
    return lines


def check_archive(path, expected_names):
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
        names = [info.filename for info in infos]
        check(names == sorted(expected_names), f"{path.name}: members {names}")
        check(len({info.date_time for info in infos}) == 1, f"{path.name}: member times differ")
        for info in infos:
            check(info.extra == b"", f"{path.name}: {info.filename} has extra fields")
        return {info.filename: archive.read(info) for info in infos}


def dos_archive_name(version):
    digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    parts = [int(part) for part in (version.split(".") + ["0", "0"])[:3]]
    return "KC" + "".join(digits[part // 36] + digits[part % 36] for part in parts) + ".ZIP"


def check_licence(name, data):
    """The licence as the archives carry it: the MIT terms of LICENSE, as DOS text."""
    lines = text_lines(name, data, 79)
    licence = (pathlib.Path(__file__).parents[2] / "LICENSE").read_text().splitlines()
    check(lines == licence, f"{name} is not LICENSE with CR LF line ends")
    check(any(line.startswith("Permission is hereby granted") for line in lines),
          f"{name} does not hold the MIT terms")


def check_answers(data):
    """ANSWERS.TXT: five replies, which take the build's program through a whole run."""
    lines = text_lines("ANSWERS.TXT", data, 79)
    check(len(lines) == 5 and lines[3] in ("1", "2"), f"ANSWERS.TXT is not five replies: {lines}")
    with tempfile.TemporaryDirectory() as run:
        done = subprocess.run([str((build / "kelvncfg").resolve())], cwd=run, input=data,
                              stdout=subprocess.DEVNULL, timeout=30)
        cfg = pathlib.Path(run, "KELVN.CFG")
        check(done.returncode == 0 and pathlib.Path(run, "KELVN.BAT").exists() and cfg.exists()
              and cfg.read_bytes() == b"".join(line.encode() + b"\r\n" for line in lines[:2]),
              "ANSWERS.TXT does not take the program through a whole run")


def check_dos_archive():
    path = build / dos_archive_name(version)
    if not (build / "dos" / "KELVNCFG.EXE").exists():
        print("no DOS build: no DOS archive to check")
        return
    check(path.exists(), f"no DOS archive {path.name}")
    if not path.exists():
        return
    check(DOS_NAME.match(path.name) is not None, f"{path.name} is not an 8.3 name")
    members = check_archive(path, ["ANSWERS.TXT", "FILE_ID.DIZ", "KELVNCFG.DOC", "KELVNCFG.EXE",
                                   "LICENSE.TXT"])
    for name in members:
        check(DOS_NAME.match(name) is not None, f"{name} is not an upper-case 8.3 name")
    check(members.get("KELVNCFG.EXE") == (build / "dos" / "KELVNCFG.EXE").read_bytes(),
          "KELVNCFG.EXE is not the build's dos/KELVNCFG.EXE")
    check_licence("LICENSE.TXT", members.get("LICENSE.TXT", b""))
    diz = text_lines("FILE_ID.DIZ", members.get("FILE_ID.DIZ", b""), 45)
    check(1 <= len(diz) <= 10, f"FILE_ID.DIZ has {len(diz)} lines")
    check(bool(diz) and diz[0].startswith(f"KELVNCFG {version} "),
          "FILE_ID.DIZ does not open with the program and its version")
    check(all(line.strip() for line in diz), "FILE_ID.DIZ has a blank line")
    check(any("MIT licence" in line for line in diz), "FILE_ID.DIZ does not name the licence")
    check_answers(members.get("ANSWERS.TXT", b""))
    doc = text_lines("KELVNCFG.DOC", members.get("KELVNCFG.DOC", b""), 79)
    text = "\n".join(doc)
    check(bool(doc) and doc[0].startswith(f"KELVNCFG {version} "), "KELVNCFG.DOC version")
    for word in ["DOSBox", "dosemu", "KELVN.CFG", "KELVN.BAT", "DOOR.SYS", "DORINFO1.DEF",
                 "ANSWERS.TXT", "/?", "--version"]:
        check(word in text, f"KELVNCFG.DOC does not mention {word}")
    print(f"{path.name}: {', '.join(members)}; FILE_ID.DIZ {len(diz)} lines, "
          f"KELVNCFG.DOC {len(doc)} lines")


def check_windows_archive():
    path = build / f"kelvncfg-{version}-windows-x64.zip"
    exe = build / "windows" / "kelvncfg.exe"
    if not exe.exists():
        check(not path.exists(), f"{path.name} without a Windows build")
        print("no Windows build: no Windows archive to check")
        return
    check(path.exists(), f"no Windows archive {path.name}")
    if not path.exists():
        return
    members = check_archive(path, ["ANSWERS.TXT", "LICENSE.TXT", "README.TXT", "kelvncfg.exe"])
    check_answers(members.get("ANSWERS.TXT", b""))
    check_licence("LICENSE.TXT", members.get("LICENSE.TXT", b""))
    check(members.get("kelvncfg.exe") == exe.read_bytes(), "kelvncfg.exe is not the build's")
    readme = text_lines("README.TXT", members.get("README.TXT", b""), 79)
    check(bool(readme) and version in readme[0], "README.TXT does not name the version")
    check(len(readme) > 1 and readme[1] == "=" * len(readme[0]),
          "README.TXT's title is not underlined to its length")
    check("Copy kelvncfg.exe into the door's directory" in " ".join(readme),
          "README.TXT does not say where kelvncfg.exe goes")
    check("kelvncfg < ANSWERS.TXT" in " ".join(readme), "README.TXT does not name ANSWERS.TXT")
    print(f"{path.name}: {', '.join(members)}")


check_dos_archive()
check_windows_archive()
for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
