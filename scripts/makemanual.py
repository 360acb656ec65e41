#!/usr/bin/python3
"""Writes the user manual assets/sentinex.rtf from its text source assets/manual/sentinex.txt.

Source: "# " title, "## " and "### " headings, "- " list items, blank lines between
paragraphs, **bold** and `code` inside a line. The RTF declares code page 1250; letters of
that code page are written as \\'hh, every other one as \\uN with a "?" for old readers.
"""
import re
import sys
from pathlib import Path

HEADER = (r"{\rtf1\ansi\ansicpg1250\deff0\uc1"
          r"{\fonttbl{\f0\fswiss\fcharset238 Arial;}{\f1\fmodern\fcharset238 Courier New;}}"
          r"{\info{\title Sentinex - pou\'9e\'edvate\'besk\'e1 pr\'edru\'e8ka}}"
          "\n\\viewkind4\\f0\\fs20\n")


def escape(text):
    out = []
    for ch in text:
        if ch in "\\{}":
            out.append("\\" + ch)
        elif ord(ch) < 128:
            out.append(ch)
        else:
            try:
                out.append("\\'%02x" % ch.encode("cp1250")[0])
            except UnicodeEncodeError:
                code = ord(ch)
                out.append("\\u%d?" % (code - 65536 if code > 32767 else code))
    return "".join(out)


def inline(text):
    parts = re.split(r"(\*\*[^*]+\*\*|`[^`]+`)", text)
    out = []
    for part in parts:
        if part.startswith("**"):
            out.append("{\\b " + escape(part[2:-2]) + "}")
        elif part.startswith("`"):
            out.append("{\\f1 " + escape(part[1:-1]) + "}")
        else:
            out.append(escape(part))
    return "".join(out)


def convert(source):
    body = []
    for block in re.split(r"\n\s*\n", source.strip()):
        lines = block.splitlines()
        if lines[0].startswith("# "):
            body.append("{\\pard\\sb0\\sa240\\b\\fs32 " + inline(lines[0][2:]) + "\\par}")
        elif lines[0].startswith("## "):
            body.append("{\\pard\\sb240\\sa120\\b\\fs26 " + inline(lines[0][3:]) + "\\par}")
        elif lines[0].startswith("### "):
            body.append("{\\pard\\sb120\\sa120\\b\\fs22 " + inline(lines[0][4:]) + "\\par}")
        elif all(line.startswith("- ") for line in lines):
            for line in lines:
                body.append("{\\pard\\fi-240\\li480\\sa60 \\bullet\\tab " + inline(line[2:]) + "\\par}")
        else:
            body.append("{\\pard\\sa120 " + inline(" ".join(lines)) + "\\par}")
    return HEADER + "\n".join(body) + "\n}\n"


def main():
    root = Path(__file__).resolve().parent.parent
    source = (root / "assets/manual/sentinex.txt").read_text(encoding="utf-8")
    rtf = convert(source)
    rtf.encode("ascii")  # every letter outside ASCII is escaped
    (root / "assets/sentinex.rtf").write_bytes(rtf.encode("ascii"))


if __name__ == "__main__":
    sys.exit(main())
