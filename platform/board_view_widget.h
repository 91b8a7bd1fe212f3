// The LED caption board drawn as it looks: amber dot-matrix characters on
// black, one 5x7 character cell per column of the board's three rows of 32.
// Dimmer while the board is dimmed, grey while nothing drives it. The
// widget shows a forms::BoardView (the binder keeps it up to date) and
// repaints at most once per screen frame, however often the board changes.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPixmap>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace k21::forms {
class BoardView;
}

namespace k21::platform {

// One character cell of the board's font: 5 dots wide and 11 high, that is
// two rows for the accents of capitals, the 7 rows of the character, a row
// below it (the cedilla) and a dark row between lines. Bit 4 of a row is
// its leftmost dot.
struct DotCell {
  static constexpr int kColumns = 5;
  static constexpr int kRows = 11;
  // The first of the character's 7 rows.
  static constexpr int kGlyphTop = 2;
  std::array<std::uint8_t, kRows> rows{};

  bool lit(int column, int row) const {
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return false;
    return (rows[static_cast<std::size_t>(row)] >> (kColumns - 1 - column)) & 1;
  }
  int litCount() const;
  DotCell mirrored() const;
  bool operator==(const DotCell&) const = default;
};

// The cell of a code page 1252 character as the board draws it; the byte
// 0x7F is the board's music note. An accented letter is its base letter
// with the accent's dots above (or the cedilla below). Blanks and control
// bytes are dark; a character the font has no shape for is a hollow box.
DotCell dotCell(unsigned char code);
// True when the font draws `code` as itself (not as the hollow box).
bool dotFontHas(unsigned char code);

class BoardViewWidget : public QWidget {
  Q_OBJECT

 public:
  struct State {
    std::array<std::string, 3> rows;
    bool dim = false;
    bool greyed = false;
    bool mirrored = false;
    bool operator==(const State&) const = default;
  };

  explicit BoardViewWidget(QWidget* parent = nullptr);

  // The picture of `host`: `host` itself when it is one, otherwise a
  // picture made to fill `host` (a placeholder widget of a layout).
  static BoardViewWidget* attachTo(QWidget* host);
  // The picture attached to `host`, or null.
  static BoardViewWidget* of(QWidget* host);

  // Takes the rows and flags of the model; the repaint follows within a frame.
  void setBoard(const forms::BoardView& view);
  void setState(const State& state);
  const State& state() const { return state_; }
  // Paint events so far (the frame limit is measured with it).
  int paints() const { return paints_; }
  int frameMs() const { return frameMs_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // The colours of a lit and an unlit dot.
  static QColor litColor(bool dim, bool greyed);
  static QColor unlitColor(bool greyed);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void scheduleRepaint();
  // The lit dots of a character, drawn once for the current dot size and colour.
  const QPixmap& cellPicture(unsigned char code, bool mirrored);

  // What painting reuses: the dark dots of the whole board, and each
  // character's lit dots; made again when the size or colour changes.
  struct Cache {
    QSize size;
    int pitch = 0;
    bool dim = false, greyed = false;
    QPixmap dark;
    std::map<int, QPixmap> cells;
  };

  State state_;
  Cache cache_;
  QTimer frameTimer_;
  QElapsedTimer sincePaint_;
  int frameMs_ = 16;
  int paints_ = 0;
  bool updatePending_ = false;  // asked for, not yet painted
};

}  // namespace k21::platform
