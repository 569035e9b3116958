// Drawing surfaces on QImage with a GDI-like device-context state. First cut: QPainter does
// the drawing; the exact pixel rules follow.
#include "platform/canvas.h"
#include "platform/canvas_qt.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstring>

struct Canvas {
  QImage image;
  Colour pen_colour = 0;
  int pen_width = 1;
  Colour brush_colour = 0xFFFFFFu;
  bool brush_hollow = false;
  Colour text_colour = 0;
  Colour background_colour = 0xFFFFFFu;
  int background_mode = background_opaque;
  QFont font;
  int x = 0, y = 0;
  bool clipped = false;
  QRect clip;
};

static void ensure_gui() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "canvas";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

static QColor qcolour(Colour c) { return QColor(colour_red(c), colour_green(c), colour_blue(c)); }

Canvas* canvas_create(int width, int height) {
  ensure_gui();
  Canvas* c = new Canvas;
  c->image = QImage(width > 0 ? width : 1, height > 0 ? height : 1, QImage::Format_RGB32);
  c->image.fill(Qt::white);
  c->font = QFont("Liberation Sans");
  c->font.setPixelSize(16);
  return c;
}
void canvas_destroy(Canvas* canvas) { delete canvas; }
int canvas_width(const Canvas* canvas) { return canvas->image.width(); }
int canvas_height(const Canvas* canvas) { return canvas->image.height(); }
void canvas_resize(Canvas* canvas, int width, int height) {
  QImage n(width, height, QImage::Format_RGB32);
  n.fill(Qt::white);
  QPainter p(&n);
  p.drawImage(0, 0, canvas->image);
  p.end();
  canvas->image = n;
}
void canvas_set_pen(Canvas* c, Colour colour, int width) { c->pen_colour = colour; c->pen_width = width; }
void canvas_set_brush(Canvas* c, Colour colour) { c->brush_colour = colour; c->brush_hollow = false; }
void canvas_set_hollow_brush(Canvas* c) { c->brush_hollow = true; }
void canvas_set_text_colour(Canvas* c, Colour colour) { c->text_colour = colour; }
void canvas_set_background_colour(Canvas* c, Colour colour) { c->background_colour = colour; }
void canvas_set_background_mode(Canvas* c, int mode) { c->background_mode = mode; }
void canvas_set_font(Canvas* c, const char* face, int height, bool bold) {
  c->font = QFont(face);
  c->font.setPixelSize(height < 0 ? -height : (height > 0 ? height : 16));
  c->font.setBold(bold);
  c->font.setStyleStrategy(QFont::NoAntialias);
}
int font_height_for_points(int points) { return -((points * 96 + 36) / 72); }

static void setup(Canvas* c, QPainter& p) {
  if (c->clipped) p.setClipRect(c->clip);
}
void canvas_move_to(Canvas* c, int x, int y) { c->x = x; c->y = y; }
void canvas_line_to(Canvas* c, int x, int y) {
  QPainter p(&c->image);
  setup(c, p);
  p.setPen(QPen(qcolour(c->pen_colour), c->pen_width));
  p.drawLine(c->x, c->y, x, y);
  c->x = x; c->y = y;
}
void canvas_rectangle(Canvas* c, int left, int top, int right, int bottom) {
  QPainter p(&c->image);
  setup(c, p);
  p.setPen(QPen(qcolour(c->pen_colour), c->pen_width));
  if (c->brush_hollow) p.setBrush(Qt::NoBrush); else p.setBrush(qcolour(c->brush_colour));
  p.drawRect(left, top, right - left - 1, bottom - top - 1);
}
void canvas_fill_rect(Canvas* c, int left, int top, int right, int bottom, Colour colour) {
  QPainter p(&c->image);
  setup(c, p);
  p.fillRect(QRect(left, top, right - left, bottom - top), qcolour(colour));
}
void canvas_set_pixel(Canvas* c, int x, int y, Colour colour) {
  if (x < 0 || y < 0 || x >= c->image.width() || y >= c->image.height()) return;
  c->image.setPixel(x, y, qcolour(colour).rgb());
}
Colour canvas_get_pixel(const Canvas* c, int x, int y) {
  if (x < 0 || y < 0 || x >= c->image.width() || y >= c->image.height()) return colour_invalid;
  QRgb v = c->image.pixel(x, y);
  return make_colour(qRed(v), qGreen(v), qBlue(v));
}
static QString text_of(const char* text, int length) {
  if (!text) return QString();
  if (length < 0) length = int(strlen(text));
  return QString::fromLatin1(text, length);
}
void canvas_text_out(Canvas* c, int x, int y, const char* text, int length) {
  QPainter p(&c->image);
  setup(c, p);
  p.setFont(c->font);
  QString s = text_of(text, length);
  QFontMetrics m(c->font);
  if (c->background_mode == background_opaque)
    p.fillRect(QRect(x, y, m.horizontalAdvance(s), m.height()), qcolour(c->background_colour));
  p.setPen(qcolour(c->text_colour));
  p.drawText(x, y + m.ascent(), s);
}
void canvas_text_in_rect(Canvas* c, int x, int y, int left, int top, int right, int bottom,
                         bool opaque, const char* text, int length) {
  QPainter p(&c->image);
  setup(c, p);
  p.setClipRect(QRect(left, top, right - left, bottom - top), Qt::IntersectClip);
  if (opaque) p.fillRect(QRect(left, top, right - left, bottom - top), qcolour(c->background_colour));
  p.setFont(c->font);
  QFontMetrics m(c->font);
  p.setPen(qcolour(c->text_colour));
  p.drawText(x, y + m.ascent(), text_of(text, length));
}
int canvas_text_width(Canvas* c, const char* text, int length) {
  return QFontMetrics(c->font).horizontalAdvance(text_of(text, length));
}
TextMetrics canvas_text_metrics(Canvas* c) {
  QFontMetrics m(c->font);
  return TextMetrics{m.height(), m.ascent(), m.averageCharWidth()};
}
void canvas_set_clip(Canvas* c, int left, int top, int right, int bottom) {
  c->clipped = true;
  c->clip = QRect(left, top, right - left, bottom - top);
}
void canvas_clear_clip(Canvas* c) { c->clipped = false; }
void canvas_copy(Canvas* dest, int dest_x, int dest_y, int width, int height,
                 const Canvas* source, int source_x, int source_y) {
  QPainter p(&dest->image);
  setup(dest, p);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(dest_x, dest_y, source->image, source_x, source_y, width, height);
}
QImage* canvas_image(Canvas* canvas) { return &canvas->image; }
