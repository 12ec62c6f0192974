/*
 * Reads a widget's native window back from the X server over the application's own xcb connection:
 * its position on the root window and its size, whether it carries a bounding shape, and that
 * shape as a region. It also grabs the primary screen's root window. Each reply is freed with free
 * once read, and a failed reply returns the result with ok still false.
 */
#include "XShape.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {
// Null when the application is not running on the xcb platform, which makes queryXShape return at
// once.
xcb_connection_t* connection() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}
}  // namespace

XWindowShape queryXShape(QWidget* window) {
  XWindowShape out;
  xcb_connection_t* c = connection();
  if (!c || !window) return out;
  const auto id = static_cast<xcb_window_t>(window->winId());
  xcb_flush(c);

  xcb_get_geometry_reply_t* geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
  if (!geo) return out;
  xcb_translate_coordinates_reply_t* at =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, geo->root, 0, 0), nullptr);
  // When the translation fails, the geometry reply's own position, which is relative to the
  // parent, is used instead.
  out.geometry = QRect(at ? at->dst_x : geo->x, at ? at->dst_y : geo->y, geo->width, geo->height);
  std::free(at);
  std::free(geo);

  xcb_shape_query_extents_reply_t* extents = xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, id), nullptr);
  if (!extents) return out;
  out.shaped = extents->bounding_shaped;
  std::free(extents);

  if (!out.shaped) {
    out.shape = QRegion(0, 0, out.geometry.width(), out.geometry.height());
  } else {
    xcb_shape_get_rectangles_reply_t* rects =
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, id, XCB_SHAPE_SK_BOUNDING), nullptr);
    if (!rects) return out;
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(rects);
    const int n = xcb_shape_get_rectangles_rectangles_length(rects);
    for (int i = 0; i < n; ++i) out.shape += QRect(r[i].x, r[i].y, r[i].width, r[i].height);
    std::free(rects);
  }
  out.ok = true;
  return out;
}

QImage grabXScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->grabWindow(0).toImage() : QImage();
}
