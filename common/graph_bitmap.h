// The graph bitmap: the client area of a graph window saved as an uncompressed 16-colour BMP
// with a fixed palette, of which only black, blue, red and white are used, or as a PNG of the
// same pixels when the name ends in ".png". One writer for the disk benchmark and the FFT
// programs; their differences are the fields of BitmapSave.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/canvas.h"

struct Window;

constexpr int bmp_headers_size = 118;  // 14 file header + 40 information header + 64 palette
constexpr uint8_t bmp_black = 0, bmp_blue = 9, bmp_red = 12, bmp_white = 15;

// Pure red, pure blue and white keep their colour; everything else (greys, button faces, the
// invalid value of a pixel off the surface) is black.
uint8_t bmp_colour_index(Colour colour);
// The palette colour of an index, as a canvas colour.
Colour bmp_palette_colour(uint8_t index);
// Row bytes of a width: two pixels a byte, rounded up to a multiple of four.
int bmp_row_bytes(int width);
size_t bmp_file_bytes(int width, int height);
// The whole file (headers, palette, bottom-up rows) of the width × height block at the canvas'
// top-left into `out`, which holds bmp_file_bytes.
void bmp_encode(const Canvas* canvas, int width, int height, uint8_t* out);

struct BitmapSave {
  const char* file_name;          // relative to the current folder; also the boxes' caption
  const char* open_failure_text;  // "Cannot open bmp file" (disk) or "Cannot open file" (FFT)
  // The FFT programs repaint the window and read the pixels from an off-screen copy of the
  // client area; the disk benchmark reads the client area itself.
  bool copy_first;
  // Batch use (no window to own a box): the failure goes to standard error as "caption: text".
  bool quiet;
};

// Saves the graph_width (rounded down to a multiple of 4) × height top-left of the window's
// client area: a PNG when the name ends in ".png" (any case), the bitmap otherwise. Every
// write is checked; the file is written under a temporary name beside the target (a symbolic
// link's target) and renamed over it only when complete, so a failed save leaves an existing
// file as it was; a target that is not a regular file (a device) is written in place and never
// replaced. Failures: "Cannot allocate memory", or the open failure text (also for a failed
// write), captioned with the file name, information icon.
bool save_graph_image(Window* window, int graph_width, int height, const BitmapSave& how);
// The same from a canvas (a graph drawn without a window).
bool save_canvas_image(const Canvas* canvas, int graph_width, int height, const BitmapSave& how);
// The PNG of the same width × height block, same colour mapping; *out is malloc'ed.
bool png_of_canvas(const Canvas* canvas, int width, int height, uint8_t** out, size_t* size);
