// PNG files of indexed pictures (the graph exports), encoded with Qt's image writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/canvas.h"

// Encodes a width × height picture of palette indices (one byte per pixel, rows top down) as
// an 8-bit indexed PNG with the given palette. *out is malloc'ed (free it); false on failure.
bool png_encode_indexed(const uint8_t* indices, int width, int height, const Colour* palette,
                        int palette_size, uint8_t** out, size_t* size);
// Decodes a PNG into RGB colours (rows top down), for tests; *out is malloc'ed.
bool png_decode_colours(const uint8_t* data, size_t size, int* width, int* height, Colour** out);
