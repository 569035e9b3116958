// The 16-colour graph bitmap: palette, colour mapping, nibble packing, bottom-up rows, and a
// save that never leaves a half-written file where a good one stood.
#include "common/graph_bitmap.h"

#include "common/shell.h"
#include "platform/files.h"
#include "platform/ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Index: red, green, blue.
constexpr uint8_t palette[16][3] = {
    {0, 0, 0},     {0, 0, 128},   {0, 128, 0},   {0, 128, 128}, {128, 0, 0},   {128, 0, 128},
    {128, 128, 0}, {128, 128, 128}, {192, 192, 192}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
    {255, 0, 0},   {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
};

void put16(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

void say(const BitmapSave& how, const char* text) {
  char caption[512];
  printable_copy(caption, sizeof caption, how.file_name);  // a name from the command line
  if (how.quiet) {
    fprintf(stderr, "%s: %s\n", caption, text);
    return;
  }
  ui_message_box(nullptr, text, caption, icon_information, buttons_ok);
}

// Writes the bytes under a temporary name beside the target, then renames it into place.
bool write_whole_file(const char* name, const uint8_t* bytes, size_t size) {
  // The rename would put the bitmap in the place of a device, a pipe or a socket of that name
  // (/dev/full, saved by root): only a regular file is ever replaced.
  struct stat target;
  if (stat(name, &target) == 0 && !S_ISREG(target.st_mode)) return false;
  char temporary[4200];
  int length = snprintf(temporary, sizeof temporary, "%s.tmp%d", name, int(getpid()));
  if (length < 0 || size_t(length) >= sizeof temporary) return false;
  FileHandle file;
  if (!file_create(&file, temporary, 0)) return false;
  // Three writes as the original does: file header, information header and palette, pixels.
  const size_t pieces[3] = {14, bmp_headers_size - 14, size - bmp_headers_size};
  size_t at = 0;
  bool ok = true;
  for (size_t piece : pieces) {
    uint32_t done = 0;
    if (!file_write(&file, bytes + at, uint32_t(piece), &done) || done != piece) {
      ok = false;
      break;
    }
    at += piece;
  }
  if (!file_close(&file)) ok = false;
  if (ok && !file_rename(temporary, name)) ok = false;
  if (!ok) file_delete(temporary);
  return ok;
}

}  // namespace

uint8_t bmp_colour_index(Colour colour) {
  if (colour == make_colour(255, 0, 0)) return bmp_red;
  if (colour == make_colour(0, 0, 255)) return bmp_blue;
  if (colour == make_colour(255, 255, 255)) return bmp_white;
  return bmp_black;
}

Colour bmp_palette_colour(uint8_t index) {
  const uint8_t* c = palette[index & 15];
  return make_colour(c[0], c[1], c[2]);
}

int bmp_row_bytes(int width) { return ((width + 1) / 2 + 3) / 4 * 4; }

size_t bmp_file_bytes(int width, int height) {
  return bmp_headers_size + size_t(bmp_row_bytes(width)) * size_t(height);
}

void bmp_encode(const Canvas* canvas, int width, int height, uint8_t* out) {
  const int row = bmp_row_bytes(width);
  const uint32_t image = uint32_t(row) * uint32_t(height);
  memset(out, 0, bmp_file_bytes(width, height));
  out[0] = 'B';
  out[1] = 'M';
  put32(out + 2, bmp_headers_size + image);
  put32(out + 10, bmp_headers_size);
  put32(out + 14, 40);
  put32(out + 18, uint32_t(width));
  put32(out + 22, uint32_t(height));  // positive: rows bottom-up
  put16(out + 26, 1);
  put16(out + 28, 4);
  put32(out + 34, image);
  for (int i = 0; i < 16; ++i) {
    uint8_t* entry = out + 54 + 4 * i;
    entry[0] = palette[i][2];
    entry[1] = palette[i][1];
    entry[2] = palette[i][0];
  }
  uint8_t* pixels = out + bmp_headers_size;
  for (int y = 0; y < height; ++y) {
    uint8_t* line = pixels + size_t(y) * size_t(row);
    const int screen_y = height - 1 - y;
    for (int x = 0; x < width; x += 2) {
      uint8_t left = bmp_colour_index(canvas_get_pixel(canvas, x, screen_y));
      uint8_t right = x + 1 < width ? bmp_colour_index(canvas_get_pixel(canvas, x + 1, screen_y)) : 0;
      line[x / 2] = uint8_t(left << 4 | right);
    }
  }
}

bool save_canvas_bmp(const Canvas* canvas, int graph_width, int height, const BitmapSave& how) {
  const int width = graph_width / 4 * 4;
  if (width <= 0 || height <= 0) {
    say(how, how.open_failure_text);
    return false;
  }
  const size_t size = bmp_file_bytes(width, height);
  uint8_t* bytes = static_cast<uint8_t*>(malloc(size));
  if (!bytes) {
    say(how, "Cannot allocate memory");
    return false;
  }
  bmp_encode(canvas, width, height, bytes);
  bool ok = write_whole_file(how.file_name, bytes, size);
  free(bytes);
  if (!ok) say(how, how.open_failure_text);
  return ok;
}

bool save_graph_bmp(Window* window, int graph_width, int height, const BitmapSave& how) {
  Canvas* client = ui_client_canvas(window);
  if (!client) {
    say(how, how.open_failure_text);
    return false;
  }
  if (!how.copy_first) return save_canvas_bmp(client, graph_width, height, how);
  ui_update(window);
  const int width = graph_width / 4 * 4;
  Canvas* copy = canvas_create(width > 0 ? width : 1, height > 0 ? height : 1);
  if (!copy) {
    say(how, "Cannot allocate memory");
    return false;
  }
  canvas_copy(copy, 0, 0, width, height, client, 0, 0);
  bool ok = save_canvas_bmp(copy, graph_width, height, how);
  canvas_destroy(copy);
  return ok;
}
