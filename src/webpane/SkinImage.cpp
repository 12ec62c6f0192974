/*
 * Shows an image, stretched over the widget or drawn unscaled at the top left, and turns
 * left-button presses, releases, double clicks and the first move while held into signals.
 */
#include "SkinImage.h"

#include <QMouseEvent>
#include <QPainter>

namespace webs {

SkinImage::SkinImage(const QString& name, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  // Qt skips erasing the background before each paint, since the widget claims to cover all of it.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void SkinImage::setPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void SkinImage::setStretch(bool stretch) {
  stretch_ = stretch;
  update();
}

void SkinImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter p(this);
  if (stretch_) {
    p.drawImage(rect(), picture_);
  } else {
    p.drawImage(0, 0, picture_);
  }
}

void SkinImage::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  down_ = true;
  dragging_ = false;
  emit pressed();
}

void SkinImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !down_) return;
  down_ = false;
  emit released();
  // clicked follows released only when the button comes up inside the widget.
  if (rect().contains(event->position().toPoint())) emit clicked();
  dragging_ = false;
}

void SkinImage::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  down_ = true;
  emit doubleClicked();
}

void SkinImage::mouseMoveEvent(QMouseEvent* event) {
  // dragStarted fires once per press: dragging_ stays set until the release or the next press.
  if (!down_ || !(event->buttons() & Qt::LeftButton) || dragging_) return;
  dragging_ = true;
  emit dragStarted();
}

}  // namespace webs
