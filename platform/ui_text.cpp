// Text and font helpers of the window layer: Latin-1 texts in and out of Qt, and the dialog
// fonts with the canvas's rendering rules.
#include "platform/ui_internal.h"

#include <QByteArray>
#include <QFontMetrics>

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/canvas.h"

QString text_of(const char* text) { return text ? QString::fromLatin1(text) : QString(); }

// Copies at most size - 1 characters and a NUL; returns the length copied.
int copy_out(const QByteArray& bytes, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  int n = std::min<int>(int(bytes.size()), size - 1);
  memcpy(buffer, bytes.constData(), size_t(n));
  buffer[n] = 0;
  return n;
}

int copy_out(const QString& text, char* buffer, int size) {
  return copy_out(text.toLatin1(), buffer, size);
}

void copy_field(char* field, int size, const char* text) {
  copy_out(QByteArray(text ? text : ""), field, size);
}

// Windows statics show "&x" as an underlined x and "&&" as "&".
QString without_mnemonics(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    else if (text[i] == '&') continue;
    out += text[i];
  }
  return out;
}

// Dialog faces of the Windows resources, mapped to the metric-compatible sans face; other faces
// go to fontconfig as they are.
QString dialog_family(const char* face) {
  static const char* const sans_faces[] = {"Helv", "MS Sans Serif", "MS Shell Dlg",
                                           "MS Shell Dlg 2", "System", "Arial"};
  if (face == nullptr || *face == 0) return QStringLiteral("Liberation Sans");
  for (const char* f : sans_faces)
    if (strcasecmp(face, f) == 0) return QStringLiteral("Liberation Sans");
  return QString::fromLatin1(face);
}

// The same rendering rules as the canvas fonts: whole pixels, no blending, no kerning.
QFont plain_font(const QString& family, int pixels) {
  QFont font(family);
  font.setPixelSize(std::max(1, pixels));
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setKerning(false);
  return font;
}

// "System" is the raster font of a dialog that names no font of its own: whatever size is
// asked, its cells are 8 × 16 pixels, which makes a dialog unit 2 pixels each way. Its text is
// drawn in the sans face at a size that fits those cells.
bool is_system_face(const char* face) { return face && strcasecmp(face, "System") == 0; }
constexpr DialogBaseUnits system_units = {8, 16};
constexpr int system_text_pixels = 12;

QFont dialog_font(const char* face, int points) {
  if (is_system_face(face)) return plain_font(dialog_family(face), system_text_pixels);
  return plain_font(dialog_family(face), -font_height_for_points(points > 0 ? points : 8));
}

DialogBaseUnits dialog_units(const char* face, int points) {
  if (is_system_face(face)) return system_units;
  return base_units_of(dialog_font(face, points));
}

DialogBaseUnits base_units_of(const QFont& font) {
  QFontMetrics m(font);
  int letters = m.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return DialogBaseUnits{(letters / 26 + 1) / 2, m.ascent() + m.descent()};
}
