// Inside the platform layer only: the pixels behind a canvas, so a window can paint its
// client canvas and dialogs can measure fonts the same way.
#pragma once

#include <QImage>

struct Canvas;
QImage* canvas_image(Canvas* canvas);  // Format_RGB32, the canvas's own storage
