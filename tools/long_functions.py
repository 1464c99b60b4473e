#!/usr/bin/env python3
"""Lists the functions of the given C++ sources (default: every .cpp and .h under src/) whose
definition, from the line of its name to its closing brace, is longer than a limit (60 lines).

A light reader, not a parser: comments, strings and character literals are blanked first, then
a brace opens a function body when what comes before it at the same depth ends in a closing
parenthesis, optionally followed by qualifiers (const, noexcept, override, an initialiser list).
Lambdas inside a body count with their function. Exits 1 when any function is over the limit."""
import pathlib
import re
import sys

LIMIT = 60
NOT_A_BODY = re.compile(r"\b(if|for|while|switch|catch|namespace|struct|class|enum|union)\b")


def blank(text):
    """The text with comments, strings and character literals replaced by spaces, lines kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(" " * (j + 1 - i))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def functions(text):
    """(name line, end line, head) of each outermost function body in `text`."""
    code = blank(text)
    found, stack, start = [], [], 0  # stack: True for a function body
    for i, c in enumerate(code):
        if c == "{":
            inside_function = any(stack)
            head = code[start:i]
            statement = head.strip()
            is_body = (not inside_function and not NOT_A_BODY.search(statement.split("(")[0])
                       and re.search(r"\)\s*(const|noexcept|override|final|->[^;{}]*|\s|:[^;{}]*)*$",
                                     statement) is not None and "=" not in statement.split("(")[0])
            if is_body:
                first = start + len(head) - len(head.lstrip())
                found.append([code.count("\n", 0, first) + 1, None, statement.split("(")[0].split()[-1:]])
            stack.append(is_body)
            start = i + 1
        elif c == "}":
            if stack and stack.pop() and not any(stack):
                found[-1][1] = code.count("\n", 0, i) + 1
            start = i + 1
        elif c == ";":
            start = i + 1
    return [(a, b, " ".join(h)) for a, b, h in found if b is not None]


def main(argv):
    paths = [pathlib.Path(p) for p in argv] or sorted(pathlib.Path("src").rglob("*.[ch]*"))
    over = 0
    for path in paths:
        for first, last, name in functions(path.read_text(encoding="utf-8", errors="replace")):
            length = last - first + 1
            if length > LIMIT:
                over += 1
                print(f"{path}:{first}: {name} is {length} lines")
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
