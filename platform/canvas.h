// Drawing surfaces with a device-context state and GDI's pixel rules, which the graph geometry
// relies on: a line excludes its end point, a rectangle's right and bottom edges are exclusive,
// opaque text fills its cell with the background colour, pixel reads off the surface give
// colour_invalid. A window's client area and a memory bitmap are both canvases.
#pragma once

#include <cstdint>

struct Canvas;

// Colours are 0x00BBGGRR, as the bitmap writer maps them.
typedef uint32_t Colour;
constexpr Colour colour_invalid = 0xFFFFFFFFu;
constexpr Colour make_colour(int r, int g, int b) {
  return Colour(r & 255) | Colour(g & 255) << 8 | Colour(b & 255) << 16;
}
constexpr int colour_red(Colour c) { return int(c & 255); }
constexpr int colour_green(Colour c) { return int(c >> 8 & 255); }
constexpr int colour_blue(Colour c) { return int(c >> 16 & 255); }

enum BackgroundMode { background_transparent = 1, background_opaque = 2 };

// A memory bitmap, white, of the given size.
Canvas* canvas_create(int width, int height);
void canvas_destroy(Canvas* canvas);
int canvas_width(const Canvas* canvas);
int canvas_height(const Canvas* canvas);
// Changes the size, keeping the top-left content and filling new area white.
void canvas_resize(Canvas* canvas, int width, int height);

void canvas_set_pen(Canvas* canvas, Colour colour, int width);
void canvas_set_brush(Canvas* canvas, Colour colour);
void canvas_set_hollow_brush(Canvas* canvas);  // rectangles outline only
void canvas_set_text_colour(Canvas* canvas, Colour colour);
void canvas_set_background_colour(Canvas* canvas, Colour colour);
void canvas_set_background_mode(Canvas* canvas, int mode);
// A font by face and GDI height: negative is the character height in pixels, positive the
// cell height. Faces resolve through fontconfig ("Times New Roman" to Liberation Serif).
void canvas_set_font(Canvas* canvas, const char* face, int height, bool bold = false);
// GDI font height for a point size at 96 pixels per inch: -MulDiv(points, 96, 72).
int font_height_for_points(int points);

void canvas_move_to(Canvas* canvas, int x, int y);
void canvas_line_to(Canvas* canvas, int x, int y);  // the end point is not drawn
void canvas_rectangle(Canvas* canvas, int left, int top, int right, int bottom);
void canvas_fill_rect(Canvas* canvas, int left, int top, int right, int bottom,
                      Colour colour);
void canvas_set_pixel(Canvas* canvas, int x, int y, Colour colour);
Colour canvas_get_pixel(const Canvas* canvas, int x, int y);

// Text with its cell's top-left at (x, y), `length` characters (-1: up to the NUL).
void canvas_text_out(Canvas* canvas, int x, int y, const char* text, int length = -1);
// Text clipped to (and, when opaque, filling) the rectangle left, top, right, bottom.
void canvas_text_in_rect(Canvas* canvas, int x, int y, int left, int top, int right,
                         int bottom, bool opaque, const char* text, int length = -1);
int canvas_text_width(Canvas* canvas, const char* text, int length = -1);
struct TextMetrics {
  int height;
  int ascent;
  int average_width;
};
TextMetrics canvas_text_metrics(Canvas* canvas);

void canvas_set_clip(Canvas* canvas, int left, int top, int right, int bottom);
void canvas_clear_clip(Canvas* canvas);

// A plain pixel copy of a width × height block (BitBlt with SRCCOPY).
void canvas_copy(Canvas* dest, int dest_x, int dest_y, int width, int height,
                 const Canvas* source, int source_x, int source_y);
