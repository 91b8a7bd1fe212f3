/*
 * Paints two fixed-size pictures in memory and returns them as images; saving is left to the
 * caller. The logo combines dot-matrix glyphs with text, and the equipment diagram joins boxes
 * with arrows at hand-placed coordinates. The helpers change the painter's pen, brush and font
 * without restoring them, so later steps set what they need again. Drawing text requires a running
 * Qt GUI application.
 */
#include "tools/screenshots/drawings.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <array>

namespace k21::screenshots {

namespace {

const QColor kNight(16, 24, 48);
const QColor kAmber(255, 176, 32);
const QColor kDimAmber(48, 44, 52);
const QColor kInk(26, 26, 26);
const QColor kBlue(31, 79, 160);

// 5 x 7 dot patterns, one string per row, for the letters the logo lights.
const std::array<const char*, 7> kGlyphK = {"X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"};
const std::array<const char*, 7> kGlyph2 = {".XXX.", "X...X", "....X", "...X.", "..X..", ".X...", "XXXXX"};
const std::array<const char*, 7> kGlyph1 = {"..X..", ".XX..", "..X..", "..X..", "..X..", "..X..", ".XXX."};

// `at` is the centre of the top left dot, not a corner. The caller must have set no pen, or every
// dot gets an outline. At pitch 13 a dot is about 9.9 wide, leaving a gap of about 3.
void drawGlyph(QPainter& p, const std::array<const char*, 7>& g, QPointF at, double pitch) {
  for (int row = 0; row < 7; ++row) {
    for (int col = 0; col < 5; ++col) {
      bool lit = g[static_cast<std::size_t>(row)][col] == 'X';
      p.setBrush(lit ? kAmber : kDimAmber);
      p.drawEllipse(QPointF(at.x() + col * pitch, at.y() + row * pitch), pitch * 0.38, pitch * 0.38);
    }
  }
}

// Title and detail get one half each: in a box 120 high the title has 50 pixels and the detail 52,
// so longer wrapped text spills over.
void box(QPainter& p, const QRectF& r, const QString& title, const QString& detail, const QColor& fill) {
  p.setPen(QPen(kInk, 2));
  p.setBrush(fill);
  p.drawRoundedRect(r, 10, 10);
  QFont f("DejaVu Sans");
  f.setPixelSize(17);
  f.setBold(true);
  p.setFont(f);
  p.drawText(r.adjusted(8, 10, -8, -r.height() / 2), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, title);
  f.setPixelSize(15);
  f.setBold(false);
  p.setFont(f);
  p.drawText(r.adjusted(8, r.height() / 2, -8, -8), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, detail);
}

void arrow(QPainter& p, QPointF from, QPointF to, const QString& label) {
  p.setPen(QPen(kBlue, 3));
  p.drawLine(from, to);
  // The line runs from the tip back towards the tail, since setLength and setAngle keep the first
  // point fixed. Turning it 28 degrees either way gives the head's two rear corners.
  QLineF back(to, from);
  back.setLength(14);
  QLineF left = back;
  left.setAngle(back.angle() + 28);
  QLineF right = back;
  right.setAngle(back.angle() - 28);
  QPainterPath head;
  head.moveTo(to);
  head.lineTo(left.p2());
  head.lineTo(right.p2());
  head.closeSubpath();
  p.setBrush(kBlue);
  p.drawPath(head);
  QFont f("DejaVu Sans");
  f.setPixelSize(14);
  p.setFont(f);
  p.setPen(kBlue);
  // The label ends 6 pixels above the higher end and reaches 40 past both sides: x 160 to 250 at y
  // 100 gives x 120 to 290, y 56 to 94. This suits level arrows only.
  QRectF r(std::min(from.x(), to.x()) - 40, std::min(from.y(), to.y()) - 44, std::abs(to.x() - from.x()) + 80, 38);
  p.drawText(r, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, label);
}

}  // namespace

QImage drawLogo() {
  QImage img(480, 160, QImage::Format_RGB32);
  img.fill(kNight);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const double pitch = 13;
  drawGlyph(p, kGlyphK, {26, 42}, pitch);
  // Five dot columns and one blank make a step of 6, so glyphs start at x 26, 104 and 182, ending
  // before the text at 246.
  drawGlyph(p, kGlyph2, {26 + 6 * pitch, 42}, pitch);
  drawGlyph(p, kGlyph1, {26 + 12 * pitch, 42}, pitch);
  QFont f("DejaVu Sans");
  f.setPixelSize(32);
  f.setBold(true);
  p.setFont(f);
  p.setPen(kAmber);
  p.drawText(QRectF(246, 34, 230, 48), Qt::AlignLeft | Qt::AlignVCenter, "Kestrova21");
  f.setPixelSize(17);
  f.setBold(false);
  p.setFont(f);
  p.setPen(QColor(220, 220, 230));
  p.drawText(QRectF(248, 86, 228, 50), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, "caption relay for film screenings");
  // The painter must let go of the image before it is returned.
  p.end();
  return img;
}

QImage drawRig() {
  QImage img(960, 400, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f("DejaVu Sans");

  const QRectF film(10, 40, 150, 120), decoder(250, 40, 180, 120), pc(550, 40, 190, 120);
  const QRectF board(550, 250, 190, 120), reflector(840, 250, 110, 120);
  box(p, film, "Film / video", "captions on line 21 (CC1)", QColor(235, 235, 235));
  box(p, decoder, "Line-21 decoder box", "or a capture board in the PC", QColor(222, 232, 248));
  box(p, pc, "PC with Kestrova21", "decodes pages and lines", QColor(222, 232, 248));
  box(p, board, "LED caption board", "Mirrorscape Display", QColor(255, 236, 200));
  box(p, reflector, "Reflector", "at the seat", QColor(235, 235, 235));

  arrow(p, {film.right(), 100}, {decoder.left(), 100}, "video");
  arrow(p, {decoder.right(), 100}, {pc.left(), 100}, "serial, port 1\n1200 baud 7O1");
  // No label here: it would sit over the PC box, so the text is drawn separately beside the shaft.
  arrow(p, {pc.center().x(), pc.bottom()}, {board.center().x(), board.top()}, "");
  arrow(p, {board.right(), 310}, {reflector.left(), 310}, "");
  f.setPixelSize(14);
  p.setFont(f);
  p.setPen(kBlue);
  p.drawText(QRectF(board.right(), 262, reflector.left() - board.right(), 40),
             Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, "mirrored text");

  f.setPixelSize(14);
  f.setBold(false);
  p.setFont(f);
  p.setPen(kBlue);
  p.drawText(QRectF(pc.center().x() + 12, pc.bottom() + 20, 220, 60), Qt::AlignLeft | Qt::AlignVCenter,
             "serial, port 2\n9600 baud 8N1");

  // The board, as the hall sees it: mirror-reversed letters.
  p.save();
  f.setPixelSize(16);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(200, 120, 0));
  QRectF strip(30, 260, 400, 90);
  p.setBrush(kNight);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(strip, 8, 8);
  // Moving the origin to the strip's centre first makes the flip turn the text in place; scaling
  // alone would mirror it about x = 0, outside the picture.
  p.translate(strip.center());
  p.scale(-1, 1);
  p.setPen(kAmber);
  p.drawText(QRectF(-strip.width() / 2, -strip.height() / 2, strip.width(), strip.height()), Qt::AlignCenter,
             "Please adjust your reflector.");
  // Ends the mirroring so that the note below reads normally. The painter's font is restored too,
  // but not the variable f.
  p.restore();
  f.setPixelSize(13);
  f.setBold(false);
  p.setFont(f);
  p.setPen(kInk);
  p.drawText(QRectF(30, 352, 400, 30), Qt::AlignHCenter | Qt::AlignTop, "the board as the hall sees it; the reflector turns it round");
  p.end();
  return img;
}

}  // namespace k21::screenshots
