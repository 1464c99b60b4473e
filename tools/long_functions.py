#!/usr/bin/env python3
"""Lists the functions of the given C++ sources (default: every .cpp and .h under src/) whose
definition, from the line of its name to its closing brace, is longer than a limit (60 lines).

A light reader, not a parser: comments, strings and character literals are blanked first, then
a brace opens a function body when what comes before it at the same depth ends in a closing
parenthesis, optionally followed by qualifiers (const, noexcept, override, an initialiser list).
In a constructor's initialiser list a brace after a member's name initialises that member and
the body is the brace after the list; an operator's name may hold "=" or "()". Lambdas inside a
body count with their function. Exits 1 when any function is over the limit."""
import pathlib
import re
import sys

LIMIT = 60
# A preprocessor line with its continuations, which heads no function.
PREPROCESSOR_LINE = re.compile(r"^[ \t]*#(?:[^\n\\]|\\\n|\\)*", re.M)
NOT_A_BODY = re.compile(r"\b(if|for|while|switch|catch|namespace|struct|class|enum|union)\b")


def blank(text):
    """The text with comments, strings, character literals and preprocessor lines replaced by
    spaces, lines kept."""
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
    return PREPROCESSOR_LINE.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), "".join(out))


# What may follow a function's parameter list before its body.
AFTER_PARAMETERS = r"\)\s*(const|noexcept|override|final|->[^;{}]*|\s|:[^;{}]*)*$"
# A brace in a constructor's initialiser list that initialises the member named before it.
MEMBER_BRACE = re.compile(r"\)\s*(const|noexcept|\s)*:[^;{}]*[\w>]\s*$")
OPERATOR_NAME = re.compile(r"\boperator\s*(\(\s*\)|[^\s(]*)")


def collapsed(head):
    """`head` with each balanced brace group (a member's brace initialiser) read as "()"."""
    while True:
        shorter = re.sub(r"\{[^{}]*\}", "()", head)
        if shorter == head:
            return head
        head = shorter


def name_part(statement):
    """What comes before the parameter list: the return type and the function's name."""
    return OPERATOR_NAME.sub("operator", statement).split("(")[0]


def opens_body(statement):
    before = name_part(statement)
    return (not NOT_A_BODY.search(before) and "=" not in before
            and re.search(AFTER_PARAMETERS, statement) is not None)


def functions(text):
    """(name line, end line, name) of each outermost function body in `text`."""
    code = blank(text)
    # stack: True for a function body, False for another block, None for a member's brace
    # initialiser, which leaves the head of the constructor going on after it
    found, stack, start = [], [], 0
    for i, c in enumerate(code):
        if c == "{":
            head = code[start:i]
            statement = collapsed(head.strip())
            if any(stack):
                stack.append(False)
            elif (stack and stack[-1] is None) or (MEMBER_BRACE.search(statement)
                                                   and opens_body(statement)):
                stack.append(None)
                continue
            else:
                is_body = opens_body(statement)
                if is_body:
                    first = start + len(head) - len(head.lstrip())
                    name = OPERATOR_NAME.search(statement)
                    name = name.group(0) if name else name_part(statement).split()[-1:]
                    found.append([code.count("\n", 0, first) + 1, None, name])
                stack.append(is_body)
            start = i + 1
        elif c == "}":
            kind = stack.pop() if stack else False
            if kind is None:
                continue
            if kind and not any(stack):
                found[-1][1] = code.count("\n", 0, i) + 1
            start = i + 1
        elif c == ";":
            start = i + 1
    return [(a, b, h if isinstance(h, str) else " ".join(h)) for a, b, h in found
            if b is not None]


# (source, the functions it defines as (name line, end line, name)): the reader's own cases,
# run before the tree, so that a reader that loses sight of a kind of function fails as well.
CASES = [
    ("int f(int a) {\n  if (a) {\n  }\n  return a;\n}\n", [(1, 5, "f")]),
    ("A::A(int a)\n    : x_{a}, y_{{a, 1}}, z_(a) {\n  go();\n}\n", [(1, 4, "A::A")]),
    ("B::B() : base_{std::move(q)} {\n  go();\n}\n", [(1, 3, "B::B")]),
    ("bool operator==(const A& o) const {\n  return a == o.a;\n}\n", [(1, 3, "operator==")]),
    ("void operator()(int v) {\n  x = v;\n}\n", [(1, 3, "operator()")]),
    ("void* operator new(std::size_t n) {\n  return p;\n}\n", [(1, 3, "operator new")]),
    ("#ifdef X\n#include <y>\n#endif\nvoid g() const noexcept {\n}\n", [(4, 5, "g")]),
    ("struct S {\n  int x{0};\n  auto f() const -> int {\n  }\n};\n", [(3, 4, "f")]),
    ("auto f = [](int) {\n  return 1;\n};\nA& operator=(const A&) = default;\n", []),
]


def check_cases():
    wrong = [(source, want) for source, want in CASES if functions(source) != want]
    for source, want in wrong:
        print(f"reader case wrong: {source!r} gives {functions(source)}, not {want}")
    return not wrong


def main(argv):
    if not check_cases():
        return 2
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
