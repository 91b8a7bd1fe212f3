/*
 * Turns code page 1252 text into dot-matrix cells and paints them as a caption board inside a Qt
 * widget. The dot font is built once, on first use, from text pictures and accent marks, and is
 * then read by byte value. A new state passes from setBoard or setState to scheduleRepaint, whose
 * one-shot timer asks Qt for an update; paintEvent then draws the stored state. Painting works
 * from a cache holding the unlit grid and one picture per character, and paintEvent must bring
 * that cache up to date before cellPicture is called, because cellPicture takes its dot size and
 * colours from it.
 */
#include "platform/board_view_widget.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>

#include "forms/controls.h"

namespace k21::platform {

namespace {

// ---- the font ----
//
// Each character is 7 rows of 5 dots, top to bottom, '#' lit and '.' dark.
struct Glyph {
  // Index of the character in the font's 256-entry tables. If a code were listed twice, the later
  // entry would win.
  unsigned char code;
  // Rows are separated by spaces for reading only; parse counts the dots itself.
  const char* rows;
};

// clang-format off
constexpr Glyph kGlyphs[] = {
    {' ', "..... ..... ..... ..... ..... ..... ....."},
    {'!', "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#.."},
    {'"', ".#.#. .#.#. ..... ..... ..... ..... ....."},
    {'#', ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#."},
    {'$', "..#.. .#### #.#.. .###. ..#.# ####. ..#.."},
    {'%', "##... ##..# ...#. ..#.. .#... #..## ...##"},
    {'&', ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#"},
    {'\'', "..#.. ..#.. .#... ..... ..... ..... ....."},
    {'(', "...#. ..#.. .#... .#... .#... ..#.. ...#."},
    {')', ".#... ..#.. ...#. ...#. ...#. ..#.. .#..."},
    {'*', "..... ..#.. #.#.# .###. #.#.# ..#.. ....."},
    {'+', "..... ..#.. ..#.. ##### ..#.. ..#.. ....."},
    {',', "..... ..... ..... ..... .##.. ..#.. .#..."},
    {'-', "..... ..... ..... .###. ..... ..... ....."},
    {'.', "..... ..... ..... ..... ..... .##.. .##.."},
    {'/', "..... ....# ...#. ..#.. .#... #.... ....."},
    {'0', ".###. #...# #..## #.#.# ##..# #...# .###."},
    {'1', "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'2', ".###. #...# ....# ...#. ..#.. .#... #####"},
    {'3', "##### ...#. ..#.. ...#. ....# #...# .###."},
    {'4', "...#. ..##. .#.#. #..#. ##### ...#. ...#."},
    {'5', "##### #.... ####. ....# ....# #...# .###."},
    {'6', "..##. .#... #.... ####. #...# #...# .###."},
    {'7', "##### ....# ...#. ..#.. .#... .#... .#..."},
    {'8', ".###. #...# #...# .###. #...# #...# .###."},
    {'9', ".###. #...# #...# .#### ....# ...#. .##.."},
    {':', "..... .##.. .##.. ..... .##.. .##.. ....."},
    {';', "..... .##.. .##.. ..... .##.. ..#.. .#..."},
    {'<', "...#. ..#.. .#... #.... .#... ..#.. ...#."},
    {'=', "..... ..... ##### ..... ##### ..... ....."},
    {'>', ".#... ..#.. ...#. ....# ...#. ..#.. .#..."},
    {'?', ".###. #...# ....# ...#. ..#.. ..... ..#.."},
    {'@', ".###. #...# ....# .##.# #.#.# #.#.# .###."},
    {'A', ".###. #...# #...# ##### #...# #...# #...#"},
    {'B', "####. #...# #...# ####. #...# #...# ####."},
    {'C', ".###. #...# #.... #.... #.... #...# .###."},
    {'D', "###.. #..#. #...# #...# #...# #..#. ###.."},
    {'E', "##### #.... #.... ####. #.... #.... #####"},
    {'F', "##### #.... #.... ####. #.... #.... #...."},
    {'G', ".###. #...# #.... #.### #...# #...# .####"},
    {'H', "#...# #...# #...# ##### #...# #...# #...#"},
    {'I', ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'J', "..### ...#. ...#. ...#. ...#. #..#. .##.."},
    {'K', "#...# #..#. #.#.. ##... #.#.. #..#. #...#"},
    {'L', "#.... #.... #.... #.... #.... #.... #####"},
    {'M', "#...# ##.## #.#.# #.#.# #...# #...# #...#"},
    {'N', "#...# #...# ##..# #.#.# #..## #...# #...#"},
    {'O', ".###. #...# #...# #...# #...# #...# .###."},
    {'P', "####. #...# #...# ####. #.... #.... #...."},
    {'Q', ".###. #...# #...# #...# #.#.# #..#. .##.#"},
    {'R', "####. #...# #...# ####. #.#.. #..#. #...#"},
    {'S', ".#### #.... #.... .###. ....# ....# ####."},
    {'T', "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."},
    {'U', "#...# #...# #...# #...# #...# #...# .###."},
    {'V', "#...# #...# #...# #...# #...# .#.#. ..#.."},
    {'W', "#...# #...# #...# #.#.# #.#.# #.#.# .#.#."},
    {'X', "#...# #...# .#.#. ..#.. .#.#. #...# #...#"},
    {'Y', "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#.."},
    {'Z', "##### ....# ...#. ..#.. .#... #.... #####"},
    {'[', ".###. .#... .#... .#... .#... .#... .###."},
    {'\\', "..... #.... .#... ..#.. ...#. ....# ....."},
    {']', ".###. ...#. ...#. ...#. ...#. ...#. .###."},
    {'^', "..#.. .#.#. #...# ..... ..... ..... ....."},
    {'_', "..... ..... ..... ..... ..... ..... #####"},
    {'`', ".#... ..#.. ...#. ..... ..... ..... ....."},
    {'a', "..... ..... .###. ....# .#### #...# .####"},
    {'b', "#.... #.... #.##. ##..# #...# #...# ####."},
    {'c', "..... ..... .###. #.... #.... #...# .###."},
    {'d', "....# ....# .##.# #..## #...# #...# .####"},
    {'e', "..... ..... .###. #...# ##### #.... .###."},
    {'f', "..##. .#..# .#... ###.. .#... .#... .#..."},
    {'g', "..... .#### #...# #...# .#### ....# .###."},
    {'h', "#.... #.... #.##. ##..# #...# #...# #...#"},
    {'i', "..#.. ..... .##.. ..#.. ..#.. ..#.. .###."},
    {'j', "...#. ..... ..##. ...#. ...#. #..#. .##.."},
    {'k', "#.... #.... #..#. #.#.. ##... #.#.. #..#."},
    {'l', ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###."},
    {'m', "..... ..... ##.#. #.#.# #.#.# #...# #...#"},
    {'n', "..... ..... #.##. ##..# #...# #...# #...#"},
    {'o', "..... ..... .###. #...# #...# #...# .###."},
    {'p', "..... ..... ####. #...# ####. #.... #...."},
    {'q', "..... ..... .##.# #..## .#### ....# ....#"},
    {'r', "..... ..... #.##. ##..# #.... #.... #...."},
    {'s', "..... ..... .###. #.... .###. ....# ####."},
    {'t', ".#... .#... ###.. .#... .#... .#..# ..##."},
    {'u', "..... ..... #...# #...# #...# #..## .##.#"},
    {'v', "..... ..... #...# #...# #...# .#.#. ..#.."},
    {'w', "..... ..... #...# #...# #.#.# #.#.# .#.#."},
    {'x', "..... ..... #...# .#.#. ..#.. .#.#. #...#"},
    {'y', "..... ..... #...# #...# .#### ....# .###."},
    {'z', "..... ..... ##### ...#. ..#.. .#... #####"},
    {'{', "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#."},
    {'|', "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.."},
    {'}', ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#..."},
    {'~', "..... ..... .#... #.#.# ...#. ..... ....."},
    // The board's music note: an eighth note.
    {0x7F, "..#.. ..##. ..#.# ..#.. .##.. ###.. .#..."},
    // Code page 1252 beyond ASCII.
    {0x91, "..#.. .#... .##.. ..... ..... ..... ....."},  // left single quote
    {0x92, "..##. ...#. ..#.. ..... ..... ..... ....."},  // right single quote
    {0x93, ".#.#. #.#.. #.#.. ..... ..... ..... ....."},  // left double quote
    {0x94, "..#.# ..#.# .#.#. ..... ..... ..... ....."},  // right double quote
    {0x95, "..... ..... .###. .###. .###. ..... ....."},  // bullet
    {0x96, "..... ..... ..... ##### ..... ..... ....."},  // en dash
    {0x97, "..... ..... ..... ##### ..... ..... ....."},  // em dash
    {0x99, "###.# .#.## .#.#. ..... ..... ..... ....."},  // trade mark
    {0xA0, "..... ..... ..... ..... ..... ..... ....."},  // no-break space
    {0xA1, "..#.. ..... ..#.. ..#.. ..#.. ..#.. ..#.."},  // inverted exclamation
    {0xA2, "..#.. .###. #.#.. #.#.. #.#.# .###. ..#.."},  // cent
    {0xA3, "..##. .#..# .#... ###.. .#... .#..# #.##."},  // pound
    {0xA4, "..... #...# .###. .#.#. .###. #...# ....."},  // currency
    {0xA5, "#...# .#.#. ##### ..#.. ##### ..#.. ..#.."},  // yen
    {0xA6, "..#.. ..#.. ..#.. ..... ..#.. ..#.. ..#.."},  // broken bar
    {0xA7, ".###. #.... .##.. #..#. .##.. ...#. ###.."},  // section
    {0xA9, "##### #...# #.### #.### #.### #...# #####"},  // copyright: C in a lit box
    {0xAB, "..... ..#.# .#.#. #.#.. .#.#. ..#.# ....."},  // left guillemet
    {0xAE, "##### #..## #.#.# #..## #.#.# #.#.# #####"},  // registered: R in a lit box
    {0xB0, ".##.. #..#. #..#. .##.. ..... ..... ....."},  // degree
    {0xB1, "..#.. ..#.. ##### ..#.. ..#.. ..... #####"},  // plus-minus
    {0xB2, ".##.. ...#. ..#.. .###. ..... ..... ....."},  // superscript two
    {0xB3, ".##.. ...#. ..#.. ...#. .##.. ..... ....."},  // superscript three
    {0xB7, "..... ..... ..... ..#.. ..... ..... ....."},  // middle dot
    {0xB9, "..#.. .##.. ..#.. .###. ..... ..... ....."},  // superscript one
    {0xBB, "..... #.#.. .#.#. ..#.# .#.#. #.#.. ....."},  // right guillemet
    {0xBC, "#.... #...# #..#. ..#.. .#.#. #.### ...#."},  // one quarter
    {0xBD, "#.... #...# #..#. ..#.. .#.## #...# ..###"},  // one half
    {0xBF, "..#.. ..... ..#.. .#... #.... #...# .###."},  // inverted question
    {0xC6, ".#### #.#.. #.#.. ##### #.#.. #.#.. #.###"},  // AE
    {0xD0, "###.. #..#. #...# ###.# #...# #..#. ###.."},  // Eth
    {0xD7, "..... #...# .#.#. ..#.. .#.#. #...# ....."},  // multiplication
    {0xD8, ".#### #..## #.#.# #.#.# ##..# #...# ####."},  // O stroke
    {0xDF, ".##.. #..#. #.#.. #..#. #...# #...# #.##."},  // sharp s
    {0xE6, "..... ..... ##.#. ..#.# .#### #.#.. .##.#"},  // ae
    {0xF7, "..... ..#.. ..... ##### ..... ..#.. ....."},  // division
    {0xF8, "..... ....# .###. #.#.# #.#.# .###. #...."},  // o stroke
};
// clang-format on

// The dotless i, the base of the accented small i's.
constexpr const char* kDotlessI = "..... ..... .##.. ..#.. ..#.. ..#.. .###.";

// The values index kAccentRows by position, so both lists must keep the same order and length.
enum class Accent { Grave, Acute, Circumflex, Tilde, Diaeresis, Ring, Caron, Cedilla };

// Two rows of dots for each accent (the cedilla: one row, below the character).
// Capitals carry them in the two rows above the character; small letters in
// the character's own first two rows, which they leave dark.
constexpr std::uint8_t kAccentRows[][2] = {
    {0b01000, 0b00100},  // grave
    {0b00010, 0b00100},  // acute
    {0b00100, 0b01010},  // circumflex
    {0b01101, 0b10010},  // tilde
    {0b00000, 0b01010},  // diaeresis
    {0b01110, 0b01010},  // ring
    {0b01010, 0b00100},  // caron
    {0b00110, 0b00000},  // cedilla
};

// A character made by adding an accent's dots to a copy of another character's cell.
struct Accented {
  unsigned char code;
  char base;  // 'i' stands for the dotless i
  Accent accent;
};

// Except for 'i', each base must also be in kGlyphs. A base without an entry there would put the
// accent on the hollow box.
constexpr Accented kAccented[] = {
    {0x8A, 'S', Accent::Caron},      {0x8E, 'Z', Accent::Caron},      {0x9A, 's', Accent::Caron},
    {0x9E, 'z', Accent::Caron},      {0x9F, 'Y', Accent::Diaeresis},  {0xC0, 'A', Accent::Grave},
    {0xC1, 'A', Accent::Acute},      {0xC2, 'A', Accent::Circumflex}, {0xC3, 'A', Accent::Tilde},
    {0xC4, 'A', Accent::Diaeresis},  {0xC5, 'A', Accent::Ring},       {0xC7, 'C', Accent::Cedilla},
    {0xC8, 'E', Accent::Grave},      {0xC9, 'E', Accent::Acute},      {0xCA, 'E', Accent::Circumflex},
    {0xCB, 'E', Accent::Diaeresis},  {0xCC, 'I', Accent::Grave},      {0xCD, 'I', Accent::Acute},
    {0xCE, 'I', Accent::Circumflex}, {0xCF, 'I', Accent::Diaeresis},  {0xD1, 'N', Accent::Tilde},
    {0xD2, 'O', Accent::Grave},      {0xD3, 'O', Accent::Acute},      {0xD4, 'O', Accent::Circumflex},
    {0xD5, 'O', Accent::Tilde},      {0xD6, 'O', Accent::Diaeresis},  {0xD9, 'U', Accent::Grave},
    {0xDA, 'U', Accent::Acute},      {0xDB, 'U', Accent::Circumflex}, {0xDC, 'U', Accent::Diaeresis},
    {0xDD, 'Y', Accent::Acute},      {0xE0, 'a', Accent::Grave},      {0xE1, 'a', Accent::Acute},
    {0xE2, 'a', Accent::Circumflex}, {0xE3, 'a', Accent::Tilde},      {0xE4, 'a', Accent::Diaeresis},
    {0xE5, 'a', Accent::Ring},       {0xE7, 'c', Accent::Cedilla},    {0xE8, 'e', Accent::Grave},
    {0xE9, 'e', Accent::Acute},      {0xEA, 'e', Accent::Circumflex}, {0xEB, 'e', Accent::Diaeresis},
    {0xEC, 'i', Accent::Grave},      {0xED, 'i', Accent::Acute},      {0xEE, 'i', Accent::Circumflex},
    {0xEF, 'i', Accent::Diaeresis},  {0xF1, 'n', Accent::Tilde},      {0xF2, 'o', Accent::Grave},
    {0xF3, 'o', Accent::Acute},      {0xF4, 'o', Accent::Circumflex}, {0xF5, 'o', Accent::Tilde},
    {0xF6, 'o', Accent::Diaeresis},  {0xF9, 'u', Accent::Grave},      {0xFA, 'u', Accent::Acute},
    {0xFB, 'u', Accent::Circumflex}, {0xFC, 'u', Accent::Diaeresis},  {0xFD, 'y', Accent::Acute},
    {0xFF, 'y', Accent::Diaeresis},
};

// The 7 rows of a picture, placed in a cell.
DotCell parse(std::string_view picture) {
  // The cell starts all dark, so only '#' needs to write anything. Rows 0, 1, 9 and 10 stay empty
  // here, leaving room for accents, the cedilla and the line gap.
  DotCell cell;
  int row = 0, col = 0;
  for (char c : picture) {
    if (c != '#' && c != '.') {
      // A full row has already advanced the counter and reset col to 0, so the space after it must
      // not count again. Only a row cut short, with col above 0, is ended by its separator.
      if (col > 0) {
        ++row;
        col = 0;
      }
      continue;
    }
    // Dots past the seventh row are ignored. Otherwise they would spill into the cedilla row and
    // the line gap, and then past the end of the array.
    if (row >= 7) break;
    // Column 0 goes to bit 4 and column 4 to bit 0, so "#...#" becomes 0b10001.
    if (c == '#')
      cell.rows[static_cast<std::size_t>(DotCell::kGlyphTop + row)] |=
          static_cast<std::uint8_t>(1 << (4 - col));
    // The fifth dot ends the row even when no separator follows.
    if (++col == DotCell::kColumns) {
      ++row;
      col = 0;
    }
  }
  return cell;
}

// A frame over the 7 character rows: full lines at the first and last, and only the two outer dots
// in between. It marks codes without a shape, so they show up on the board instead of vanishing.
DotCell hollowBox() {
  DotCell cell;
  for (int r = 0; r < 7; ++r)
    cell.rows[static_cast<std::size_t>(DotCell::kGlyphTop + r)] = (r == 0 || r == 6) ? 0b11111 : 0b10001;
  return cell;
}

// Lookup tables for all 256 byte values, so a lookup by unsigned char needs no range check. The
// constructor's order matters: the hollow boxes go in first and are overwritten, and the plain
// characters must be in place before the accented ones copy them.
struct Font {
  std::array<DotCell, 256> cells;
  // Stays false for codes that still hold the hollow box.
  std::array<bool, 256> known{};

  Font() {
    cells.fill(hollowBox());
    // Control bytes are dark.
    for (int c = 0; c < 0x20; ++c) {
      // Control bytes count as known although they draw nothing, so dotFontHas returns true for
      // them.
      cells[static_cast<std::size_t>(c)] = DotCell{};
      known[static_cast<std::size_t>(c)] = true;
    }
    for (const Glyph& g : kGlyphs) {
      cells[g.code] = parse(g.rows);
      known[g.code] = true;
    }
    for (const Accented& a : kAccented) {
      // The cell is copied, so the plain letter keeps its own shape. The small i is parsed from
      // the dotless picture because its normal dot lies in the rows where the accent goes.
      DotCell cell = a.base == 'i' ? parse(kDotlessI) : cells[static_cast<unsigned char>(a.base)];
      const bool capital = a.base >= 'A' && a.base <= 'Z';
      // The enum value picks the pair of rows to add.
      const auto& marks = kAccentRows[static_cast<int>(a.accent)];
      if (a.accent == Accent::Cedilla) {
        // This is row 9, just under the character. The cedilla's second mark row is empty and is
        // not used.
        cell.rows[DotCell::kGlyphTop + 7] |= marks[0];
      } else {
        // Capitals use rows 0 and 1, small letters rows 2 and 3. An acute accent is 0b00010 over
        // 0b00100, so for 0xC9 (E) it lands in rows 0 and 1, and for 0xE9 (e) in rows 2 and 3.
        const std::size_t top = capital ? 0 : DotCell::kGlyphTop;
        cell.rows[top] |= marks[0];
        cell.rows[top + 1] |= marks[1];
      }
      cells[a.code] = cell;
      known[a.code] = true;
    }
  }
};

// The static local is built on the first call, and C++ guarantees that this happens once even if
// several threads call together. The reference stays valid until the program ends.
const Font& font() {
  static const Font f;
  return f;
}

// Where the dots of the board lie: 32 cells of 5 dots with one dark column
// between, 3 rows of 11-dot cells (the last row's dark line dropped), and a
// margin of two dots all round.
constexpr int kMargin = 2;
// Five dots and the dark column after them, so 6.
constexpr int kCellPitchX = DotCell::kColumns + 1;
// The last cell has no dark column after it, hence the minus one: 32 * 6 - 1 + 4 = 195 dots.
constexpr int kDotsWide = forms::BoardView::kColumns * kCellPitchX - 1 + 2 * kMargin;
// Likewise 3 * 11 - 1 + 4 = 36 dots.
constexpr int kDotsHigh = forms::BoardView::kRows * DotCell::kRows - 1 + 2 * kMargin;
// Pixels per dot for the size hint only; paintEvent works out the real pitch from the widget's
// size.
constexpr int kPreferredPitch = 4;

}  // namespace

// Counts the set bits of all rows. cellPicture uses it to skip painting for blank characters.
int DotCell::litCount() const {
  int n = 0;
  for (std::uint8_t r : rows) n += std::popcount(static_cast<unsigned>(r));
  return n;
}

// Flips the cell left to right and leaves the row order alone. lit(c) reads bit 4 - c and the
// result goes to bit c, so 0b11000 becomes 0b00011.
DotCell DotCell::mirrored() const {
  DotCell m;
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < kColumns; ++c)
      if (lit(c, static_cast<int>(r))) m.rows[r] |= static_cast<std::uint8_t>(1 << c);
  return m;
}

DotCell dotCell(unsigned char code) {
  return font().cells[code];
}

bool dotFontHas(unsigned char code) {
  return font().known[code];
}

// ---- the widget ----

BoardViewWidget::BoardViewWidget(QWidget* parent) : QWidget(parent) {
  // Starts as a blank board with all flags off, so a first setState with exactly that content
  // causes no repaint.
  state_.rows.fill(std::string(forms::BoardView::kColumns, ' '));
  // Tells Qt not to clear the background before painting. In return paintEvent must cover the
  // whole widget, which its black fill does first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  const QScreen* s = QGuiApplication::primaryScreen();
  const double hz = s ? s->refreshRate() : 60.0;
  // Rounded up so that the interval is not shorter than a screen frame: 60 Hz gives 16.67 and so
  // 17 ms, 144 Hz gives 7 ms. A reported rate below 1 falls back to 16 ms. The rate is read here
  // once, from the primary screen.
  frameMs_ = hz >= 1.0 ? std::max(1, static_cast<int>(std::ceil(1000.0 / hz))) : 16;
  // Each start gives one timeout; scheduleRepaint starts it again for a later change.
  frameTimer_.setSingleShot(true);
  connect(&frameTimer_, &QTimer::timeout, this, [this] {
    // update() only queues a paint event. The flag covers the time between this timeout and that
    // paint, when the timer is no longer active but another one must not be started.
    updatePending_ = true;
    update();
  });
}

// Looks at the host itself and then at its direct children, under any object name. A board nested
// deeper is not found, so it is not mistaken for the host's own.
BoardViewWidget* BoardViewWidget::of(QWidget* host) {
  if (!host) return nullptr;
  if (auto* self = qobject_cast<BoardViewWidget*>(host)) return self;
  return host->findChild<BoardViewWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

BoardViewWidget* BoardViewWidget::attachTo(QWidget* host) {
  if (!host) return nullptr;
  // A repeated call returns the board already there, so a host does not collect several.
  if (BoardViewWidget* v = of(host)) return v;
  // The host is the parent and so owns the board and deletes it with itself.
  auto* v = new BoardViewWidget(host);
  v->setObjectName(host->objectName() + QStringLiteral("_board"));
  // An existing layout is kept and the board is appended to it. Otherwise a new layout, which
  // installs itself on the host, is made without margins so that the board fills the host.
  QLayout* layout = host->layout();
  if (!layout) {
    layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  layout->addWidget(v);
  return v;
}

void BoardViewWidget::setBoard(const forms::BoardView& view) {
  State s;
  // The model numbers its rows from 1 and the state array from 0, so row 1 goes to index 0.
  for (int r = 1; r <= forms::BoardView::kRows; ++r) s.rows[static_cast<std::size_t>(r - 1)] = view.row(r);
  s.dim = view.dim();
  s.greyed = view.greyed();
  s.mirrored = view.mirrored();
  // Goes through setState so that an unchanged board is dropped there.
  setState(s);
}

void BoardViewWidget::setState(const State& state) {
  // Sending the same state again costs a comparison and no paint.
  if (state == state_) return;
  state_ = state;
  scheduleRepaint();
}

// However often the board changes, the picture is drawn at most once a
// frame: the first change after a paint waits out the rest of its frame,
// and changes until the paint are drawn by it.
void BoardViewWidget::scheduleRepaint() {
  // A repaint is already on its way in either case, and it will read the newest state_ when it
  // runs.
  if (frameTimer_.isActive() || updatePending_) return;
  // Before the first paint the clock is not valid; a whole frame is then taken as passed, so the
  // delay is 0.
  const qint64 since = sincePaint_.isValid() ? sincePaint_.elapsed() : frameMs_;
  // With 17 ms frames, a change 5 ms after a paint waits 12 ms. One 40 ms after it would give a
  // negative wait, which is raised to 0 and fires from the event loop.
  frameTimer_.start(static_cast<int>(std::max<qint64>(0, frameMs_ - since)));
}

// 195 by 36 dots at 4 pixels each, so 780 by 144.
QSize BoardViewWidget::sizeHint() const {
  return {kDotsWide * kPreferredPitch, kDotsHigh * kPreferredPitch};
}

// One pixel per dot. Anything smaller makes paintEvent show plain black.
QSize BoardViewWidget::minimumSizeHint() const {
  return {kDotsWide, kDotsHigh};
}

// Dimming darkens both the amber and the grey, so the two flags give four colours.
QColor BoardViewWidget::litColor(bool dim, bool greyed) {
  if (greyed) return dim ? QColor(96, 96, 96) : QColor(150, 150, 150);
  return dim ? QColor(150, 96, 0) : QColor(255, 176, 0);
}

// Does not depend on dimming, which lets paintEvent keep the unlit grid when only the brightness
// changes.
QColor BoardViewWidget::unlitColor(bool greyed) {
  return greyed ? QColor(34, 34, 34) : QColor(44, 26, 0);
}

namespace {

// One dot of `pitch` pixels at (x, y): round where there is room for it.
void drawDot(QPainter& p, int x, int y, int pitch) {
  // The caller sets brush, pen and antialiasing. At pitch 4 the circle is 3.2 pixels wide with 0.4
  // left free on each side.
  if (pitch >= 3) {
    const double size = pitch * 0.8;
    const double inset = (pitch - size) / 2;
    p.drawEllipse(QRectF(x + inset, y + inset, size, size));
  } else {
    // At pitch 2 this is one pixel with a one-pixel gap; at pitch 1 the dots touch, since a dot
    // cannot be smaller than a pixel.
    p.drawRect(QRect(x, y, std::max(1, pitch - 1), std::max(1, pitch - 1)));
  }
}

QPixmap transparentPixmap(int w, int h) {
  // A pixmap with a zero side is null and cannot be painted on, so each side is at least 1.
  QPixmap pm(std::max(1, w), std::max(1, h));
  // A new pixmap's content is undefined until filled, and transparency is what lets the unlit grid
  // show through.
  pm.fill(Qt::transparent);
  return pm;
}

}  // namespace

const QPixmap& BoardViewWidget::cellPicture(unsigned char code, bool mirrored) {
  // Bit 8 lies outside the character code, so both forms of a character can be cached together:
  // 'A' is 0x41 plain and 0x141 mirrored. A change of mirroring therefore needs no clearing.
  const int key = code | (mirrored ? 0x100 : 0);
  auto it = cache_.cells.find(key);
  if (it != cache_.cells.end()) return it->second;
  const int pitch = cache_.pitch;
  // Covers the cell's 5 by 11 dots without the dark column between characters.
  QPixmap pm = transparentPixmap(DotCell::kColumns * pitch, DotCell::kRows * pitch);
  DotCell cell = dotCell(code);
  // Mirroring turns each character within its own cell; paintEvent keeps the characters in their
  // columns.
  if (mirrored) cell = cell.mirrored();
  if (cell.litCount() > 0) {
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, pitch >= 3);
    p.setPen(Qt::NoPen);
    // Takes the cache's flags, not state_, so all pictures in the map share one colour.
    p.setBrush(litColor(cache_.dim, cache_.greyed));
    for (int y = 0; y < DotCell::kRows; ++y)
      for (int x = 0; x < DotCell::kColumns; ++x)
        if (cell.lit(x, y)) drawDot(p, x * pitch, y * pitch, pitch);
  }
  // A blank character is stored too, as a transparent picture. Map entries do not move when others
  // are added, so the returned reference holds until the cells are cleared or the cache is
  // replaced.
  return cache_.cells.emplace(key, std::move(pm)).first->second;
}

// Whole dots only: the board is drawn at the largest whole number of
// pixels a dot that fits, centred, from pictures made once per size.
void BoardViewWidget::paintEvent(QPaintEvent*) {
  ++paints_;
  // Cleared before drawing and before the early return below, since a flag left set would block
  // all later repaints.
  updatePending_ = false;
  // The frame is measured from the start of the paint, so drawing time counts as part of it.
  sincePaint_.start();
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  // Whole-number division rounds down, and the tighter direction decides: 800 by 200 pixels gives
  // min(4, 5) = 4.
  const int pitch = std::min(width() / kDotsWide, height() / kDotsHigh);
  if (pitch < 1) return;
  // The cache starts with pitch 0, so the first paint that gets this far always builds it.
  if (cache_.size != size() || cache_.pitch != pitch || cache_.greyed != state_.greyed) {
    // Replaces everything at once, including the character pictures, which have the old dot size
    // or colour. The values follow the order of Cache's members.
    cache_ = Cache{size(), pitch, state_.dim, state_.greyed, transparentPixmap(width(), height()), {}};
    // This painter ends with the block, before the pixmap is drawn onto the widget below.
    QPainter dark(&cache_.dark);
    dark.setRenderHint(QPainter::Antialiasing, pitch >= 3);
    dark.setPen(Qt::NoPen);
    dark.setBrush(unlitColor(state_.greyed));
    // Half the spare width and then the margin: 800 pixels at pitch 4 gives (800 - 780) / 2 + 8 =
    // 18.
    const int x0 = (width() - pitch * kDotsWide) / 2 + pitch * kMargin;
    const int y0 = (height() - pitch * kDotsHigh) / 2 + pitch * kMargin;
    // The grid is unbroken, 191 by 32 dots, and includes the columns and lines between characters
    // that are never lit.
    for (int y = 0; y < kDotsHigh - 2 * kMargin; ++y)
      for (int x = 0; x < kDotsWide - 2 * kMargin; ++x) drawDot(dark, x0 + x * pitch, y0 + y * pitch, pitch);
  } else if (cache_.dim != state_.dim) {
    cache_.dim = state_.dim;
    // The lit pictures have the old brightness; they are made again as characters need them.
    cache_.cells.clear();
  }
  // Must come before the characters, which are laid over it.
  p.drawPixmap(0, 0, cache_.dark);
  // The same origin as used for the unlit grid; if the two differed, lit dots would no longer
  // cover the dark ones.
  const int x0 = (width() - pitch * kDotsWide) / 2 + pitch * kMargin;
  const int y0 = (height() - pitch * kDotsHigh) / 2 + pitch * kMargin;
  // A column step is 6 dots and a row step 11. At pitch 4 with the origin at (18, 36), the
  // character at r = 1, c = 3 is drawn at (90, 80).
  for (int r = 0; r < forms::BoardView::kRows; ++r) {
    const std::string& text = state_.rows[static_cast<std::size_t>(r)];
    // Text shorter than the board leaves the remaining columns unlit, and longer text is cut off.
    for (int c = 0; c < forms::BoardView::kColumns && c < static_cast<int>(text.size()); ++c) {
      // Plain char may be signed, and 0xE9 would then be negative and unusable as a table index.
      const auto code = static_cast<unsigned char>(text[static_cast<std::size_t>(c)]);
      // A shortcut for the common blank. Other dark codes, such as 0xA0, go through the cache as
      // transparent pictures.
      if (code == ' ') continue;
      // A lit dot covers the dark one under it.
      p.drawPixmap(x0 + c * kCellPitchX * pitch, y0 + r * DotCell::kRows * pitch,
                   cellPicture(code, state_.mirrored));
    }
  }
}

}  // namespace k21::platform
