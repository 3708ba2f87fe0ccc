"""Writes the calligo(1) man page from the command's own help, so the page
says what the built command does.

    make_man_page.py CALLIGO VERSION OUT.1

The overview (`calligo --help`) gives the synopsis and the exit codes; each
command's --help gives a section with its options as tagged paragraphs.
"""

import re
import subprocess
import sys

# (section title, the words after `calligo` that print its help)
COMMANDS = [
    ("calligo render", ["render", "--help"]),
    ("calligo render --batch", ["render", "--batch", "FILE.jsonl", "--help"]),
    ("calligo encode", ["encode", "--help"]),
    ("calligo decode", ["decode", "--help"]),
    ("calligo fonts", ["fonts", "--help"]),
]


def help_of(command, words):
    run = subprocess.run([command] + words, capture_output=True, text=True, check=False)
    if run.returncode != 0 or not run.stdout.strip():
        sys.exit(f"make_man_page: `calligo {' '.join(words)}` ended with {run.returncode}: {run.stderr}")
    return run.stdout


def roff(text):
    """Text as roff prints it: backslashes and hyphens escaped, no line
    starting with a control character."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\n".join(("\\&" + line if line.startswith((".", "'")) else line)
                     for line in text.split("\n"))


def exit_codes(overview):
    """The "Exit codes:" block of a help text as (code, meaning)."""
    block = overview.split("Exit codes:", 1)[1] if "Exit codes:" in overview else ""
    return re.findall(r"^\s*(\d+)\s+(.+)$", block, flags=re.M)


def strip_exit_codes(text):
    return text.split("\nExit codes:", 1)[0]


def section(title, text):
    """One command's help as man page text: its description, its usage, and
    every option group as tagged paragraphs."""
    # CLI11 starts every description in one column; a term that reaches it
    # is followed by a single space.
    starts = [m.end() for m in (re.match(r"  \S.*?[ ]{2,}(?=\S)", line)
                                for line in strip_exit_codes(text).splitlines()) if m]
    column = max(set(starts), key=starts.count) if starts else 0
    out = [f".SS {roff(title)}"]
    paragraph = []
    item = None  # [term, [description lines]]

    def flush():
        nonlocal item
        if paragraph:
            out.append(".PP\n" + roff(" ".join(paragraph)))
            paragraph.clear()
        if item:
            out.append(f".TP\n.B {roff(item[0])}\n" + roff(" ".join(item[1])))
            item = None

    for line in strip_exit_codes(text).splitlines():
        stripped = line.strip()
        if not stripped:
            flush()
        elif line.startswith("Usage:"):
            flush()
            out.append(".PP\n.B " + roff(stripped[len("Usage:"):].strip()))
        elif not line.startswith(" ") and stripped.endswith(":") and len(stripped) < 40:
            flush()
            heading = stripped[:-1]
            if heading not in ("Options", "Positionals"):
                out.append(f".PP\n.I {roff(heading)}")
        elif line.startswith("  ") and not line.startswith("      "):
            flush()
            if re.search(r"\S\s{2,}\S", stripped):
                term, *description = re.split(r"\s{2,}", stripped, maxsplit=1)
            elif column and len(line) > column and line[column - 1] == " ":
                term, description = line[:column].strip(), [line[column:].strip()]
            else:
                term, description = stripped, []
            item = [term, description]
        elif item is not None:
            item[1].append(stripped)
        else:
            paragraph.append(stripped)
    flush()
    return "\n".join(out)


def main():
    command, version, target = sys.argv[1:4]
    overview = help_of(command, ["--help"])
    lines = overview.splitlines()
    summary = lines[0].split(":", 1)[1].strip().rstrip(".") if ":" in lines[0] else lines[0]
    usage = re.findall(r"^  (calligo .+?)\s{2,}(.+)$", overview, flags=re.M)

    page = [
        f'.TH CALLIGO 1 "" "calligo {roff(version)}" "User Commands"',
        ".SH NAME",
        f"calligo \\- {roff(summary)}",
        ".SH SYNOPSIS",
    ]
    for form, _ in usage:
        page.append(f".B {roff(form)}\n.br")
    page.append(".SH DESCRIPTION")
    page += [f".TP\n.B {roff(form)}\n{roff(meaning)}" for form, meaning in usage]
    page.append(".SH COMMANDS")
    for title, words in COMMANDS:
        page.append(section(title, help_of(command, words)))
    page.append(".SH EXIT STATUS")
    for code, meaning in exit_codes(overview):
        page.append(f".TP\n.B {code}\n{roff(meaning)}")
    page += [".SH SEE ALSO",
             "The README installed under share/doc/calligo: the C library, the Python package "
             "and the environment variables."]
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
