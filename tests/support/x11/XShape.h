#pragma once
// What the X server holds for a top-level window: its geometry and its bounding
// shape, read back over the application's own X connection (xcb platform only).
#include <QRect>
#include <QRegion>

class QWidget;

struct XWindowShape {
  bool ok = false;      // false when the X server could not be asked
  QRect geometry;       // the window's rectangle on the root window
  bool shaped = false;  // false: the window is an unshaped rectangle
  QRegion shape;        // the bounding shape in window coordinates (the whole window when unshaped)
};

// Flushes pending requests and asks the server about `window`'s native window.
XWindowShape queryXShape(QWidget* window);

// The whole screen as the X server shows it (root window contents).
class QImage;
QImage grabXScreen();
