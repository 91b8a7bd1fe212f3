#!/usr/bin/env python3
"""Writes demo.scc: the caption file `kestrova21 --demo` plays.

Run from anywhere: python3 data/demo/make_demo_scc.py  (writes data/demo/demo.scc).

A short scene of our own, "The Night Ferry", about three minutes long:
pop-on captions (one to three rows, centred), a roll-up announcement,
special characters (the music note, £, ¢, ½, °, ®, ™, ¿) and accented
letters from the basic and both extended character sets.

The file is Line-21 data channel 1, field 1, in the Scenarist layout: a
header line, then one line per caption with its drop-frame timecode and the
words it sends, one word (two bytes, each with odd parity) per frame.
Control codes, special and extended characters are sent twice, as the
standard asks; an extended character follows a plain stand-in that it
replaces.
"""
import os

FPS = 30000 / 1001
COLUMNS = 32

# ---- the Line-21 codes ----

MISC = 0x14  # channel 1, field 1
RCL, EDM, CR, ENM, EOC, RU3 = 0x20, 0x2C, 0x2D, 0x2E, 0x2F, 0x26

# Preamble address codes: the first byte and the base second byte of rows 1..15.
PAC_FIRST = [None, 0x11, 0x11, 0x12, 0x12, 0x15, 0x15, 0x16, 0x16, 0x17, 0x17, 0x10, 0x13, 0x13, 0x14, 0x14]
PAC_SECOND = [None, 0x40, 0x60, 0x40, 0x60, 0x40, 0x60, 0x40, 0x60, 0x40, 0x60, 0x40, 0x40, 0x60, 0x40, 0x60]

# Text bytes whose Line-21 glyph is not the ASCII one.
BASIC = {"á": 0x2A, "é": 0x5C, "í": 0x5E, "ó": 0x5F, "ú": 0x60, "ç": 0x7B, "÷": 0x7C, "Ñ": 0x7D, "ñ": 0x7E}
NOT_BASIC = set("*\\^_`{|}~")
SPECIAL = "®°½¿™¢£♪à èâêîôû"  # 0x11 0x30.. (0x39, the transparent space, is left out)
EXTENDED1 = "ÁÉÓÚÜü‘¡*'—©℠•“”ÀÂÇÈÊËëÎÏïÔÙùÛ«»"  # 0x12 0x20..
EXTENDED2 = "ÃãÍÌìÒòÕõ{}\\^_¦~ÄäÖöß¥¤|ÅåØø"  # 0x13 0x20.. (the box corners left out)
# The plain character an extended one is sent after.
STAND_IN = {"ß": "s", "¥": "Y", "¤": "C", "¦": "|", "Ø": "O", "ø": "o", "«": '"', "»": '"', "“": '"', "”": '"',
            "‘": "'", "—": "-", "©": "c", "•": ".", "¡": "!", "*": ".", "'": "'", "{": "(", "}": ")",
            "\\": "/", "^": "'", "_": "-", "~": "-", "|": "!", "℠": "s"}


def parity(b):
    """The byte with its odd-parity bit."""
    return b | 0x80 if bin(b).count("1") % 2 == 0 else b


class Words:
    """The words of one caption line, built byte by byte."""

    def __init__(self):
        self.words = []
        self.pending = None  # a text byte waiting for its partner

    def flush(self):
        if self.pending is not None:
            self.words.append((self.pending, 0x00))
            self.pending = None

    def text_byte(self, b):
        if self.pending is None:
            self.pending = b
        else:
            self.words.append((self.pending, b))
            self.pending = None

    def code(self, first, second, twice=True):
        self.flush()
        self.words.append((first, second))
        if twice:
            self.words.append((first, second))

    def text(self, s):
        for ch in s:
            if ch in BASIC:
                self.text_byte(BASIC[ch])
            elif 0x20 <= ord(ch) < 0x7F and ch not in NOT_BASIC:
                self.text_byte(ord(ch))
            elif ch in SPECIAL and ch != " ":
                self.code(0x11, 0x30 + SPECIAL.index(ch))
            elif ch in EXTENDED1 or ch in EXTENDED2 or ch in NOT_BASIC:
                if ch in EXTENDED1:
                    first, second = 0x12, 0x20 + EXTENDED1.index(ch)
                else:
                    first, second = 0x13, 0x20 + EXTENDED2.index(ch)
                stand_in = STAND_IN.get(ch) or strip_accent(ch)
                self.text_byte(ord(stand_in))
                self.code(first, second)
            else:
                raise ValueError("no Line-21 code for %r" % ch)
        self.flush()

    def pac(self, row, column):
        """Row 1..15 at column 1..32: the indent (a multiple of four), then tab offsets."""
        indent = (column - 1) // 4
        self.code(PAC_FIRST[row], PAC_SECOND[row] | 0x10 | (indent << 1))
        tabs = (column - 1) % 4
        if tabs:
            self.code(0x17, 0x20 + tabs)


def strip_accent(ch):
    import unicodedata
    base = unicodedata.normalize("NFD", ch)[0]
    if not (0x20 <= ord(base) < 0x7F):
        raise ValueError("no stand-in for %r" % ch)
    return base


def width(s):
    """Board columns a caption row takes."""
    return len(s)


def pop_on(rows):
    w = Words()
    w.code(MISC, RCL)
    w.code(MISC, ENM)
    first = 15 - len(rows) + 1
    for i, row in enumerate(rows):
        if width(row) > COLUMNS:
            raise ValueError("row too long: %r" % row)
        w.pac(first + i, 1 + (COLUMNS - width(row)) // 2)
        w.text(row)
    w.code(MISC, EOC)
    return w.words


def roll_up(line):
    w = Words()
    w.code(MISC, RU3)
    w.pac(15, 1)
    w.text(line)
    w.code(MISC, CR)
    return w.words


def clear():
    w = Words()
    w.code(MISC, EDM)
    return w.words


# ---- the scene: (seconds at which the caption shows, what) ----

SCENE = [
    (1.0, ["♪ [SOFT ACCORDION MUSIC] ♪"]),
    (5.0, ["[WAVES LAPPING AGAINST A HULL]"]),
    (9.0, ["THE NIGHT FERRY"]),
    (12.5, None),
    (14.0, ["RENÉE:", "Is this the last ferry tonight?"]),
    (18.0, ["DECKHAND: The last one.", "Boarding in ten minutes, miss."]),
    (22.5, ["RENÉE: One ticket to", "Port Lumen, please."]),
    (26.5, ["CLERK: That's £3.50.", "And 75¢ for the dog."]),
    (30.5, ["RENÉE: I don't have a dog."]),
    (34.0, ["CLERK: (SHRUGS)", "Everyone has a dog, eventually."]),
    (38.5, ["[SHIP'S HORN BLOWS]"]),
    (42.0, ["SEÑOR IBÁÑEZ:", "¿Qué hora es?"]),
    (45.5, ["RENÉE: Almost midnight, señor."]),
    (49.0, ["IBÁÑEZ: ¡Vamos! The fog", "always comes at midnight."]),
    (53.5, ["[FOOTSTEPS ON A METAL RAMP]"]),
    (57.0, ["JÜRGEN: Coffee? The café", "closes in 1½ hours."]),
    (61.5, ["RENÉE: Crème brûlée, if", "they still have it."]),
    (65.5, ["JÜRGEN: They always say", "“tomorrow”."]),
    ("roll-up", [
        "CAPTAIN (OVER PA):",
        "Good evening, and welcome",
        "aboard the FerryLine® Aurora.",
        "Tonight we sail at 40° north,",
        "a crossing of about ninety",
        "minutes. Sea-Calm™ tablets",
        "are at the purser's desk.",
        "Please keep the deck doors",
        "closed after dark.",
        "Thank you, and bon voyage.",
    ]),
    (103.0, ["♪ [ACCORDION RESUMES] ♪"]),
    (107.0, ["ZOË: Are you from São Tomé?"]),
    (111.0, ["RENÉE: No. I just liked the", "name on the map."]),
    (115.5, ["ZOË: My grandmother lived", "on Lindenstraße, in Zürich."]),
    (120.0, ["ZOË: Every Sunday: apfelstrudel", "and à la mode, “for luck”."]),
    (125.0, ["[THUNDER RUMBLES]"]),
    (128.5, ["IBÁÑEZ: Niña, the dock lights!", "We're nearly there."]),
    (133.0, ["[DOG BARKS IN THE DISTANCE]"]),
    (137.0, ["CLERK: (CALLING FROM THE DOCK)", "See? A dog!"]),
    (141.5, ["RENÉE: (LAUGHS) Fine.", "Everyone has a dog.", "Even me."]),
    (146.5, ["♪ [MUSIC SWELLS] ♪"]),
    (151.0, ["[FOGHORN]"]),
    (154.5, ["THE END"]),
    (160.0, None),
]
ROLL_UP_START = 72.0
ROLL_UP_STEP = 3.0


def frame_of(seconds):
    return round(seconds * FPS)


def drop_frame_timecode(frame):
    """HH:MM:SS;FF of a frame count at 29.97 frames a second, drop-frame."""
    ten_minutes = 17982
    d, m = divmod(frame, ten_minutes)
    frame += 18 * d + (2 * ((m - 2) // 1798) if m >= 2 else 0)
    ff = frame % 30
    ss = frame // 30 % 60
    mm = frame // 1800 % 60
    hh = frame // 108000
    return "%02d:%02d:%02d;%02d" % (hh, mm, ss, ff)


def frame_of_timecode(tc):
    """The inverse, as a reader counts it (checks the writer)."""
    hh, mm, ss, ff = int(tc[0:2]), int(tc[3:5]), int(tc[6:8]), int(tc[9:11])
    minutes = hh * 60 + mm
    return (minutes * 60 + ss) * 30 + ff - 2 * (minutes - minutes // 10)


def events():
    """(frame the first word goes out, words), in order."""
    out = []
    for when, what in SCENE:
        if when == "roll-up":
            out.append((frame_of(ROLL_UP_START - 1.0), clear()))
            for i, line in enumerate(what):
                words = roll_up(line)
                out.append((frame_of(ROLL_UP_START + i * ROLL_UP_STEP) - len(words), words))
        elif what is None:
            out.append((frame_of(when), clear()))
        else:
            words = pop_on(what)
            # Loading ends with the swap in the frame the caption is due.
            out.append((frame_of(when) - len(words) + 1, words))
    return out


def main():
    lines = ["Scenarist_SCC V1.0", ""]
    next_free = 0
    for frame, words in events():
        if frame < next_free:
            raise SystemExit("caption at frame %d overlaps the one before (free from %d)" % (frame, next_free))
        tc = drop_frame_timecode(frame)
        assert frame_of_timecode(tc) == frame, (frame, tc)
        lines.append(tc + "\t" + " ".join("%02x%02x" % (parity(a), parity(b)) for a, b in words))
        lines.append("")
        next_free = frame + len(words)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo.scc")
    with open(path, "w", newline="\r\n") as f:
        f.write("\n".join(lines))
    print("wrote %s: %d caption lines, %.1f s" % (path, (len(lines) - 2) // 2, next_free / FPS))


if __name__ == "__main__":
    main()
