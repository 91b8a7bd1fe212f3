#!/usr/bin/env python3
"""Writes ansi.rtf: the character reference the program's "Ascii" window shows.

Run from anywhere: python3 data/make_ansi_rtf.py  (writes data/ansi.rtf).
The file is plain RTF using only what the program's own reader understands:
text, \\par, \\tab, \\'hh escapes, a colour table with \\cfN, and \\b.
"""
import os

CONTROL_NAMES = [
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF", "VT", "FF", "CR", "SO", "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US",
]
UNUSED = {0x81, 0x8D, 0x8F, 0x90, 0x9D}
NOTES = {
    0x20: "space",
    0x7F: "DEL; on the board: command mark and music note",
    0x95: "inside the program: the music note (sent to the board as 0x7F)",
    0xA0: "no-break space",
    0xAD: "soft hyphen",
    0xFB: "the escape mark of the readable notation (\u00fb41 is A)",
}


def esc_text(s):
    """Text as RTF: escapes braces and backslashes, code page 1252 bytes as \\'hh."""
    out = []
    for ch in s:
        b = ch.encode("cp1252")[0] if ord(ch) > 0x7F else ord(ch)
        if ch in "\\{}":
            out.append("\\" + ch)
        elif b < 0x20 or b > 0x7E:
            out.append("\\'%02x" % b)
        else:
            out.append(ch)
    return "".join(out)


def byte_char(code):
    if code in (0x5C, 0x7B, 0x7D):
        return "\\" + chr(code)
    if code < 0x20 or code > 0x7E:
        return "\\'%02x" % code
    return chr(code)


def main():
    L = []
    L.append("{\\rtf1\\ansi\\ansicpg1252\\deff0")
    L.append("{\\fonttbl{\\f0\\fmodern Courier New;}}")
    L.append("{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue160;}")
    L.append("\\f0\\fs20")
    L.append("{\\b Kestrova21 character reference}\\par")
    L.append(esc_text("Code page 1252 (Windows Western), as the program holds every caption byte.") + "\\par")
    L.append(esc_text("Control codes are red, as the Raw Input pane shows them: as the letter of code + 64.") + "\\par")
    L.append(esc_text("Click anywhere in this window to close it.") + "\\par")
    L.append("\\par")
    L.append("{\\b Code\\tab Hex\\tab Char\\tab Note}\\par")
    for code in range(0, 256):
        row = "%d\\tab %02X\\tab " % (code, code)
        if code == 0:
            row += "{\\cf1 NUL}\\tab not shown; the status bar says null byte"
        elif code < 0x20:
            shown = chr(code + 64)
            row += "{\\cf1 %s}\\tab shown as {\\cf1 %s}" % (CONTROL_NAMES[code], byte_char(ord(shown)))
        elif code in UNUSED:
            row += "\\tab not used in code page 1252"
        elif code == 0x7F:
            row += "{\\cf1 DEL}\\tab " + esc_text(NOTES[code])
        else:
            row += byte_char(code)
            if code in NOTES:
                row += "\\tab " + esc_text(NOTES[code])
        L.append(row + "\\par")
    L.append("\\par")
    L.append("{\\b LED caption board: control bytes}\\par")
    L.append(esc_text("Every frame starts with 01 20 and ends with 01. In the readable notation a byte is "
                      "written as \u00fb and two hex digits: \u00fb01\u00fb20\u00fb7F\u00fb46\u00fb20\u00fb20\u00fb01 is Rollup.") + "\\par")
    L.append("\\par")
    L.append("{\\b Byte\\tab Meaning}\\par")
    board = [
        ("0x01", "frame mark: opens and closes every frame"),
        ("0x20", "second byte of every frame; also row 1 and column 1"),
        ("0x0F", "erase-line: the text of a frame at column 1 that clears its row"),
        ("0x7F", "command mark (third byte of a command frame); in caption text, the music note"),
    ]
    for b, meaning in board:
        L.append("{\\cf1 %s}\\tab %s\\par" % (b, esc_text(meaning)))
    L.append("\\par")
    L.append("{\\b Commands (the bytes after 01 20 7F)}\\par")
    commands = [
        ("7E 20", "board location reset"),
        ("7E 25", "board front, text not reversed"),
        ("7E 27", "board front, text reversed"),
        ("7E 26", "board rear, text not reversed"),
        ("7E 28", "board rear, text reversed"),
        ("45 20 20", "reset"),
        ("46 20 20", "rollup"),
        ("2F", "dim"),
        ("20", "bright"),
    ]
    for b, meaning in commands:
        L.append("{\\cf2 %s}\\tab %s\\par" % (b, esc_text(meaning)))
    L.append("\\par")
    L.append("{\\b Row and column codes: row or column n is n + 0x1F}\\par")
    for n in range(1, 33):
        what = "row %d, column %d" % (n, n) if n <= 3 else "column %d" % n
        L.append("{\\cf2 0x%02X}\\tab %s\\par" % (n + 0x1F, what))
    L.append("}")
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "ansi.rtf"), "w", newline="\r\n", encoding="ascii") as f:
        f.write("\n".join(L) + "\n")


if __name__ == "__main__":
    main()
