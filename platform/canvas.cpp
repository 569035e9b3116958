// Drawing surfaces with a GDI-like device-context state, on a QImage of Format_RGB32.
// Lines, rectangles, fills, pixels and copies are rasterised here pixel by pixel, so the
// graph geometry gets GDI's rules exactly (end points excluded, right and bottom edges
// exclusive). Qt is used only to render glyphs, without anti-aliasing, into a coverage mask
// that is then written in the text colour alone: the bitmap writer maps every colour other
// than pure black, white, red and blue to black, so no blended pixel may appear.
#include "platform/canvas.h"
#include "platform/canvas_qt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

struct Rect {
  int left, top, right, bottom;  // right and bottom exclusive
};

}  // namespace

struct Canvas {
  QImage image;  // Format_RGB32: 0xFFRRGGBB per pixel
  Colour pen_colour = make_colour(0, 0, 0);
  int pen_width = 1;
  Colour brush_colour = make_colour(255, 255, 255);
  bool brush_hollow = false;
  Colour text_colour = make_colour(0, 0, 0);
  Colour background_colour = make_colour(255, 255, 255);
  int background_mode = background_opaque;  // a new device context starts opaque
  bool font_ready = false;                  // fonts need the application object: made lazily
  QFont font;
  int font_height = 0;  // cell height, ascent + descent
  int font_ascent = 0;
  int font_average_width = 0;
  int advance[256] = {};  // per Latin-1 character, whole pixels
  int x = 0, y = 0;       // current position
  bool clipped = false;
  Rect clip = {0, 0, 0, 0};
};

// ---- the application object ---------------------------------------------------------------

// QFont needs a GUI application. Programs make theirs in ui_init; tests and tools that only
// draw may have none, so one is made here on the offscreen platform. It is a QApplication,
// not just a QGuiApplication, so that widgets still work if the same process opens windows
// later (the platform tests run canvas and window tests in one binary).
static void ensure_application() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "canvas";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // lives for the process
}

// ---- pixels ---------------------------------------------------------------------------------

static uint32_t pixel_value(Colour c) {
  return 0xFF000000u | uint32_t(colour_red(c)) << 16 | uint32_t(colour_green(c)) << 8 |
         uint32_t(colour_blue(c));
}

static Colour colour_of(uint32_t v) { return make_colour(v >> 16 & 255, v >> 8 & 255, v & 255); }

static Rect intersect(Rect a, Rect b) {
  Rect r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

static bool is_empty(Rect r) { return r.right <= r.left || r.bottom <= r.top; }

// Where drawing may change pixels: the surface, cut by the clip rectangle.
static Rect drawable(const Canvas* c) {
  Rect bounds = {0, 0, c->image.width(), c->image.height()};
  return c->clipped ? intersect(bounds, c->clip) : bounds;
}

// A write target taken once per operation; plot and fill check the drawable area.
struct Target {
  uint32_t* bits;
  int stride;  // pixels per row
  Rect area;
};

static Target target_of(Canvas* c) {
  Target t = {nullptr, 0, drawable(c)};
  if (!is_empty(t.area)) {
    t.bits = reinterpret_cast<uint32_t*>(c->image.bits());
    t.stride = int(c->image.bytesPerLine() / 4);
  }
  return t;
}

static void plot(const Target& t, int x, int y, uint32_t v) {
  if (x < t.area.left || x >= t.area.right || y < t.area.top || y >= t.area.bottom) return;
  t.bits[size_t(y) * size_t(t.stride) + size_t(x)] = v;
}

static void fill(const Target& t, Rect r, uint32_t v) {
  r = intersect(r, t.area);
  if (is_empty(r)) return;
  for (int y = r.top; y < r.bottom; ++y)
    std::fill_n(t.bits + size_t(y) * size_t(t.stride) + size_t(r.left), r.right - r.left, v);
}

// A pen wider than one pixel is a round brush of that diameter, as GDI's geometric pens with
// round caps; the offsets run from -(w/2) so an even width sits on the upper-left side.
static void stamp(const Target& t, int x, int y, int width, uint32_t v) {
  int low = -(width / 2);
  double centre = width % 2 ? 0.0 : -0.5;
  double limit = double(width) * width / 4.0 + 0.01;
  for (int dy = low; dy < low + width; ++dy)
    for (int dx = low; dx < low + width; ++dx) {
      double ex = dx - centre, ey = dy - centre;
      if (ex * ex + ey * ey <= limit) plot(t, x + dx, y + dy, v);
    }
}

// Bresenham from (x0, y0) towards (x1, y1): along the major axis one pixel per step, the minor
// coordinate the nearest to the ideal line (halves rounded away from the start). A one-pixel
// pen stops before the end point, as GDI does, so a polyline draws each corner once; a wide
// pen covers both ends with its round caps.
static void draw_line(const Target& t, int x0, int y0, int x1, int y1, int width, uint32_t v) {
  if (t.bits == nullptr) return;
  int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
  int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  bool x_major = ax >= ay;
  int64_t major = x_major ? ax : ay, minor = x_major ? ay : ax;
  if (major == 0) return;
  int major_step = (x_major ? dx : dy) < 0 ? -1 : 1;
  int minor_step = (x_major ? dy : dx) < 0 ? -1 : 1;
  int64_t major_start = x_major ? x0 : y0, minor_start = x_major ? y0 : x0;
  bool wide = width > 1;
  int64_t first = 0, last = wide ? major : major - 1;
  // Only the steps whose major coordinate can touch the drawable area are walked, so a line
  // with far-off coordinates costs no more than one across the surface.
  int64_t reach = wide ? width : 0;
  int64_t low = (x_major ? t.area.left : t.area.top) - reach;
  int64_t high = (x_major ? t.area.right : t.area.bottom) - 1 + reach;
  if (major_step > 0) {
    first = std::max<int64_t>(first, low - major_start);
    last = std::min<int64_t>(last, high - major_start);
  } else {
    first = std::max<int64_t>(first, major_start - high);
    last = std::min<int64_t>(last, major_start - low);
  }
  for (int64_t i = first; i <= last; ++i) {
    // Bresenham's error term in closed form; 128 bits because i × minor may pass 2^63.
    int64_t m = int64_t((__int128(2) * i * minor + major) / (__int128(2) * major));
    int64_t a = major_start + i * major_step, b = minor_start + m * minor_step;
    int64_t x = x_major ? a : b, y = x_major ? b : a;
    if (x < t.area.left - reach || x >= t.area.right + reach || y < t.area.top - reach ||
        y >= t.area.bottom + reach)
      continue;
    if (wide)
      stamp(t, int(x), int(y), width, v);
    else
      plot(t, int(x), int(y), v);
  }
}

// ---- fonts ----------------------------------------------------------------------------------

static QString text_of(const char* text, int length) {
  if (text == nullptr) return QString();
  size_t n = length < 0 ? strlen(text) : size_t(length);
  if (length >= 0) n = strnlen(text, n);  // never read past a NUL the caller left in
  return QString::fromLatin1(text, qsizetype(n));
}

static QFont font_with_pixels(const QString& face, int pixels, bool bold) {
  QFont font(face);
  font.setPixelSize(std::max(1, pixels));
  font.setBold(bold);
  // Whole-pixel glyph positions and advances, no blending, no kerning: the cell widths and
  // colours the graph layout counts on.
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setKerning(false);
  return font;
}

static int cell_height(const QFont& font) {
  QFontMetrics m(font);
  return m.ascent() + m.descent();
}

static void select_font(Canvas* c, const char* face, int height, bool bold) {
  ensure_application();
  QString family = face != nullptr && *face ? QString::fromLatin1(face) : QStringLiteral("Sans");
  int pixels;
  if (height < 0) {
    // Character height: the em square, the cell less its internal leading.
    pixels = height < -4096 ? 4096 : -height;
  } else {
    // Cell height (0: a default size). The largest em whose cell fits the height, starting
    // from the font's own ascent + descent to em ratio.
    int cell = height == 0 ? 16 : std::min(height, 4096);
    double ratio = double(cell_height(font_with_pixels(family, 1000, bold))) / 1000.0;
    pixels = std::max(1, int(cell / (ratio > 0 ? ratio : 1.0)));
    while (pixels > 1 && cell_height(font_with_pixels(family, pixels, bold)) > cell) --pixels;
    while (cell_height(font_with_pixels(family, pixels + 1, bold)) <= cell) ++pixels;
  }
  c->font = font_with_pixels(family, pixels, bold);
  QFontMetrics m(c->font);
  c->font_ascent = m.ascent();
  c->font_height = m.ascent() + m.descent();
  c->font_average_width = m.averageCharWidth();
  for (int i = 0; i < 256; ++i) c->advance[i] = m.horizontalAdvance(QChar(char16_t(i)));
  c->font_ready = true;
}

static void ensure_font(Canvas* c) {
  if (!c->font_ready) select_font(c, "Sans", 16, false);  // the device context's default
}

static int width_of(const Canvas* c, const QString& s) {
  int64_t w = 0;
  for (QChar ch : s) w += c->advance[ch.unicode() & 255];
  return int(std::min<int64_t>(w, INT32_MAX / 2));
}

// Glyphs of `s` with the cell's top-left at (x, y), in the text colour, within `area` only.
// They are rendered into a coverage mask and written as one colour, so no edge pixel is ever
// a blend of text and background.
static void draw_glyphs(Canvas* c, const Target& t, Rect area, int x, int y, const QString& s,
                        int width) {
  if (t.bits == nullptr || s.isEmpty()) return;
  int margin = c->font_height;  // glyphs may reach past their cell (overhangs, bold, accents)
  Rect reach = {x - margin, y - margin, x + width + margin, y + c->font_height + margin};
  Rect visible = intersect(intersect(reach, area), t.area);
  if (is_empty(visible)) return;
  QImage mask(visible.right - visible.left, visible.bottom - visible.top,
              QImage::Format_ARGB32_Premultiplied);
  if (mask.isNull()) return;
  mask.fill(Qt::transparent);
  {
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(c->font);
    painter.setPen(Qt::black);
    // One character at a time at whole-pixel advances: no shaping, ligatures or kerning.
    int pen_x = x - visible.left;
    int baseline = y + c->font_ascent - visible.top;
    for (QChar ch : s) {
      int advance = c->advance[ch.unicode() & 255];
      if (pen_x + advance + margin >= 0 && pen_x - margin < mask.width() && ch != u' ')
        painter.drawText(QPoint(pen_x, baseline), QString(ch));
      pen_x += advance;
    }
  }
  uint32_t v = pixel_value(c->text_colour);
  for (int row = 0; row < mask.height(); ++row) {
    const QRgb* line = reinterpret_cast<const QRgb*>(mask.constScanLine(row));
    for (int col = 0; col < mask.width(); ++col)
      if (qAlpha(line[col]) >= 128) plot(t, visible.left + col, visible.top + row, v);
  }
}

// ---- the interface --------------------------------------------------------------------------

Canvas* canvas_create(int width, int height) {
  Canvas* c = new Canvas;
  canvas_resize(c, width, height);
  return c;
}

void canvas_destroy(Canvas* canvas) { delete canvas; }

int canvas_width(const Canvas* canvas) { return canvas ? canvas->image.width() : 0; }
int canvas_height(const Canvas* canvas) { return canvas ? canvas->image.height() : 0; }

void canvas_resize(Canvas* canvas, int width, int height) {
  if (!canvas) return;
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == canvas->image.width() && height == canvas->image.height()) return;
  // No screen or bitmap the programs make comes near this; a larger size is a caller's
  // fault, refused before it can take the machine's memory.
  const int largest = 32767;
  if (width > largest || height > largest) {
    fprintf(stderr, "canvas: a %d x %d surface is larger than %d pixels a side; left empty\n",
            width, height, largest);
    width = height = 0;
  }
  QImage next(width, height, QImage::Format_RGB32);
  if (next.isNull()) {  // zero size, or more memory than there is: an empty surface
    canvas->image = QImage();
    return;
  }
  next.fill(0xFFFFFFFFu);
  int w = std::min(width, canvas->image.width()), h = std::min(height, canvas->image.height());
  for (int y = 0; y < h; ++y)
    memcpy(next.scanLine(y), canvas->image.constScanLine(y), size_t(w) * 4);
  canvas->image = next;
}

void canvas_set_pen(Canvas* canvas, Colour colour, int width) {
  if (!canvas) return;
  canvas->pen_colour = colour;
  // 0 is GDI's one-pixel cosmetic pen. Wide pens are stamped disc by disc, so their width is
  // bounded to keep a careless value from costing seconds per line.
  canvas->pen_width = std::clamp(width, 1, 64);
}

void canvas_set_brush(Canvas* canvas, Colour colour) {
  if (!canvas) return;
  canvas->brush_colour = colour;
  canvas->brush_hollow = false;
}

void canvas_set_hollow_brush(Canvas* canvas) {
  if (canvas) canvas->brush_hollow = true;
}

void canvas_set_text_colour(Canvas* canvas, Colour colour) {
  if (canvas) canvas->text_colour = colour;
}

void canvas_set_background_colour(Canvas* canvas, Colour colour) {
  if (canvas) canvas->background_colour = colour;
}

void canvas_set_background_mode(Canvas* canvas, int mode) {
  if (canvas && (mode == background_transparent || mode == background_opaque))
    canvas->background_mode = mode;
}

void canvas_set_font(Canvas* canvas, const char* face, int height, bool bold) {
  if (canvas) select_font(canvas, face, height, bold);
}

int font_height_for_points(int points) {
  // MulDiv rounds half away from zero.
  int64_t product = int64_t(points) * 96;
  int64_t q = (product >= 0 ? product + 36 : product - 36) / 72;
  return int(-std::clamp<int64_t>(q, -INT32_MAX, INT32_MAX));
}

void canvas_move_to(Canvas* canvas, int x, int y) {
  if (!canvas) return;
  canvas->x = x;
  canvas->y = y;
}

void canvas_line_to(Canvas* canvas, int x, int y) {
  if (!canvas) return;
  Target t = target_of(canvas);
  draw_line(t, canvas->x, canvas->y, x, y, canvas->pen_width, pixel_value(canvas->pen_colour));
  canvas->x = x;
  canvas->y = y;
}

void canvas_rectangle(Canvas* canvas, int left, int top, int right, int bottom) {
  if (!canvas) return;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (right - left < 1 || bottom - top < 1) return;
  Target t = target_of(canvas);
  if (t.bits == nullptr) return;
  if (!canvas->brush_hollow)
    fill(t, {left + 1, top + 1, right - 1, bottom - 1}, pixel_value(canvas->brush_colour));
  uint32_t v = pixel_value(canvas->pen_colour);
  int w = canvas->pen_width;
  if (w <= 1) {
    fill(t, {left, top, right, top + 1}, v);
    fill(t, {left, bottom - 1, right, bottom}, v);
    fill(t, {left, top, left + 1, bottom}, v);
    fill(t, {right - 1, top, right, bottom}, v);
    return;
  }
  // A wide pen is centred on the one-pixel outline.
  int corners[5][2] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1},
                       {left, bottom - 1}, {left, top}};
  for (int i = 0; i < 4; ++i)
    draw_line(t, corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1], w, v);
}

void canvas_fill_rect(Canvas* canvas, int left, int top, int right, int bottom,
                      Colour colour) {
  if (!canvas) return;
  Target t = target_of(canvas);
  if (t.bits) fill(t, {left, top, right, bottom}, pixel_value(colour));
}

void canvas_set_pixel(Canvas* canvas, int x, int y, Colour colour) {
  // An invalid read copied back (a pixel off another surface) is no colour: nothing to write.
  if (!canvas || colour == colour_invalid) return;
  Target t = target_of(canvas);
  if (t.bits) plot(t, x, y, pixel_value(colour));
}

Colour canvas_get_pixel(const Canvas* canvas, int x, int y) {
  if (!canvas || x < 0 || y < 0 || x >= canvas->image.width() || y >= canvas->image.height())
    return colour_invalid;
  return colour_of(reinterpret_cast<const uint32_t*>(canvas->image.constScanLine(y))[x]);
}

static void text_in(Canvas* c, int x, int y, Rect area, const char* text, int length) {
  ensure_font(c);
  QString s = text_of(text, length);
  int width = width_of(c, s);
  Target t = target_of(c);
  if (t.bits == nullptr) return;
  if (c->background_mode == background_opaque) {
    Rect cell = intersect({x, y, x + width, y + c->font_height}, area);
    fill(t, cell, pixel_value(c->background_colour));
  }
  draw_glyphs(c, t, area, x, y, s, width);
}

static const Rect everywhere = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

void canvas_text_out(Canvas* canvas, int x, int y, const char* text, int length) {
  if (canvas) text_in(canvas, x, y, everywhere, text, length);
}

void canvas_text_in_rect(Canvas* canvas, int x, int y, int left, int top, int right,
                         int bottom, bool opaque, const char* text, int length) {
  if (!canvas) return;
  Rect area = {left, top, right, bottom};
  if (opaque) {
    Target t = target_of(canvas);
    if (t.bits) fill(t, area, pixel_value(canvas->background_colour));
  }
  text_in(canvas, x, y, area, text, length);
}

int canvas_text_width(Canvas* canvas, const char* text, int length) {
  if (!canvas) return 0;
  ensure_font(canvas);
  return width_of(canvas, text_of(text, length));
}

TextMetrics canvas_text_metrics(Canvas* canvas) {
  if (!canvas) return TextMetrics{0, 0, 0};
  ensure_font(canvas);
  return TextMetrics{canvas->font_height, canvas->font_ascent, canvas->font_average_width};
}

void canvas_set_clip(Canvas* canvas, int left, int top, int right, int bottom) {
  if (!canvas) return;
  canvas->clipped = true;
  canvas->clip = {left, top, std::max(left, right), std::max(top, bottom)};
}

void canvas_clear_clip(Canvas* canvas) {
  if (canvas) canvas->clipped = false;
}

void canvas_copy(Canvas* dest, int dest_x, int dest_y, int width, int height,
                 const Canvas* source, int source_x, int source_y) {
  if (!dest || !source || width <= 0 || height <= 0) return;
  // The block in destination coordinates, cut to what the destination may take and to
  // what the source holds; pixels the source lacks are left as they were.
  int64_t shift_x = int64_t(source_x) - dest_x, shift_y = int64_t(source_y) - dest_y;
  int64_t l = std::max<int64_t>(dest_x, -shift_x), t = std::max<int64_t>(dest_y, -shift_y);
  int64_t r = std::min<int64_t>(int64_t(dest_x) + width, source->image.width() - shift_x);
  int64_t b = std::min<int64_t>(int64_t(dest_y) + height, source->image.height() - shift_y);
  Rect area = drawable(dest);
  l = std::max<int64_t>(l, area.left);
  t = std::max<int64_t>(t, area.top);
  r = std::min<int64_t>(r, area.right);
  b = std::min<int64_t>(b, area.bottom);
  if (r <= l || b <= t) return;
  size_t row_bytes = size_t(r - l) * 4;
  // A copy within one canvas may overlap: rows go in the order that reads each source row
  // before it is overwritten, and memmove handles the overlap inside a row.
  bool upward = dest == source && shift_y < 0;
  for (int64_t i = 0; i < b - t; ++i) {
    int64_t y = upward ? b - 1 - i : t + i;
    const uchar* from = source->image.constScanLine(int(y + shift_y)) + (l + shift_x) * 4;
    uchar* to = dest->image.scanLine(int(y)) + l * 4;
    memmove(to, from, row_bytes);
  }
}

QImage* canvas_image(Canvas* canvas) { return canvas ? &canvas->image : nullptr; }
