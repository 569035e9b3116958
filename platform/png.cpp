// PNG encoding and decoding through QImage; the graph code never sees Qt.
#include "platform/png.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdlib>
#include <cstring>

bool png_encode_indexed(const uint8_t* indices, int width, int height, const Colour* palette,
                        int palette_size, uint8_t** out, size_t* size) {
  *out = nullptr;
  *size = 0;
  if (width <= 0 || height <= 0 || palette_size <= 0 || palette_size > 256) return false;
  QImage image(width, height, QImage::Format_Indexed8);
  if (image.isNull()) return false;
  QList<QRgb> table;
  for (int i = 0; i < palette_size; ++i)
    table.push_back(qRgb(colour_red(palette[i]), colour_green(palette[i]), colour_blue(palette[i])));
  image.setColorTable(table);
  for (int y = 0; y < height; ++y)
    memcpy(image.scanLine(y), indices + size_t(y) * size_t(width), size_t(width));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
  *out = static_cast<uint8_t*>(malloc(size_t(bytes.size())));
  if (!*out) return false;
  memcpy(*out, bytes.constData(), size_t(bytes.size()));
  *size = size_t(bytes.size());
  return true;
}

bool png_decode_colours(const uint8_t* data, size_t size, int* width, int* height, Colour** out) {
  *out = nullptr;
  QImage image;
  if (!image.loadFromData(data, int(size), "PNG")) return false;
  image = image.convertToFormat(QImage::Format_RGB32);
  *width = image.width();
  *height = image.height();
  *out = static_cast<Colour*>(malloc(sizeof(Colour) * size_t(*width) * size_t(*height)));
  if (!*out) return false;
  for (int y = 0; y < *height; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < *width; ++x)
      (*out)[size_t(y) * size_t(*width) + size_t(x)] = make_colour(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
  }
  return true;
}
