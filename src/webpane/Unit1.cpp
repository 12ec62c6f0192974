// TForm1: the webs window. A borderless, skinned window with a rounded shape that shows one
// web page; its skin is tinted with the colour read from the registry stand-in.
#include "Unit1.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWebEngineView>
#include <QWindow>

#include "SkinColor.h"
#include "SkinImage.h"
#include "SkinPictures.h"
#include "Tint.h"

namespace webs {

namespace {
// Anchor sets for layoutControls: left-top keeps a control fixed, all four edges stretch it both
// ways.
constexpr Qt::Edges kLeftTop = Qt::LeftEdge | Qt::TopEdge;
constexpr Qt::Edges kAll = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
}  // namespace

TForm1::TForm1(const WebsArgs& args, const QString& registryFile, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), args_(args), registryFile_(registryFile) {
  setObjectName(QStringLiteral("TForm1"));
  // Resized first to the design size, which is where layoutControls measures growth from.
  resize(kDesignSize);

  // Pictures first, so the title, the buttons and the page area lie above them. Of the header
  // pieces the right end lies above the middle, which it overlaps.
  addImage(QStringLiteral("img24"), QRect(4, 32, 624, 464), kAll, true);
  addImage(QStringLiteral("img23"), QRect(0, 109, 4, 378), Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge, true);
  addImage(QStringLiteral("img25"), QRect(628, 109, 7, 378), Qt::RightEdge | Qt::TopEdge | Qt::BottomEdge, true);
  addImage(QStringLiteral("img27"), QRect(15, 496, 605, 6), Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge, true);
  addImage(QStringLiteral("img26"), QRect(0, 487, 15, 15), Qt::LeftEdge | Qt::BottomEdge, false);
  img28 = addImage(QStringLiteral("img28"), QRect(620, 487, 15, 15), Qt::RightEdge | Qt::BottomEdge, false);
  img21 = addImage(QStringLiteral("img21"), QRect(14, 0, 461, 109), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge, true);
  img = addImage(QStringLiteral("img"), QRect(0, 0, 15, 109), kLeftTop, false);
  // img22 is right-anchored and slides over img21, which stretches between both sides; at design
  // size they overlap from column 395 to 474.
  img22 = addImage(QStringLiteral("img22"), QRect(395, 0, 241, 109), Qt::RightEdge | Qt::TopEdge, false);
  img2ImgMin = addImage(QStringLiteral("img2ImgMin"), QRect(576, 9, 9, 10), Qt::RightEdge | Qt::TopEdge, false);
  img2_Image = addImage(QStringLiteral("img2_Image"), QRect(594, 9, 11, 9), Qt::RightEdge | Qt::TopEdge, false);
  imgClosed = addImage(QStringLiteral("imgClosed"), QRect(613, 9, 11, 9), Qt::RightEdge | Qt::TopEdge, false);
  img28->setCursor(Qt::SizeFDiagCursor);

  lbl1 = new QLabel(this);
  lbl1->setObjectName(QStringLiteral("lbl1"));
  QFont titleFont(QStringLiteral("Arial"));
  titleFont.setPixelSize(12);
  titleFont.setBold(true);
  lbl1->setFont(titleFont);
  QPalette titlePalette = lbl1->palette();
  titlePalette.setColor(QPalette::WindowText, Qt::white);
  lbl1->setPalette(titlePalette);
  lbl1->move(13, 9);
  lbl1->installEventFilter(this);

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setAutoFillBackground(true);
  QPalette panelPalette = Panel1->palette();
  panelPalette.setColor(QPalette::Window, QColor(247, 252, 253));
  Panel1->setPalette(panelPalette);
  place(Panel1, QRect(4, 32, 624, 464), kAll);

  WebBrowser1 = new QWebEngineView(Panel1);
  WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
  connect(WebBrowser1, &QWebEngineView::loadFinished, this, &TForm1::WebBrowser1DocumentComplete);

  for (SkinImage* header : {img, img21, img22}) {
    header->installEventFilter(this);
    // A double-click on any header piece toggles maximising like the middle button.
    connect(header, &SkinImage::doubleClicked, this, &TForm1::img2_ImageClick);
  }
  for (SkinImage* button : {img2ImgMin, img2_Image, imgClosed}) {
    // Buttons shift one pixel right and down while pressed, which gives their pressed look, and
    // shift back on release.
    connect(button, &SkinImage::pressed, button, [button] { button->move(button->pos() + QPoint(1, 1)); });
    connect(button, &SkinImage::released, button, [button] { button->move(button->pos() - QPoint(1, 1)); });
  }
  connect(img2ImgMin, &SkinImage::clicked, this, &TForm1::img2ImgMinClick);
  connect(img2_Image, &SkinImage::clicked, this, &TForm1::img2_ImageClick);
  connect(imgClosed, &SkinImage::clicked, this, &TForm1::imgClosedClick);
  connect(img28, &SkinImage::pressed, this, &TForm1::img28MouseDown);

  // On creation: the page is asked for first, then the window takes the size it was given.
  WebBrowser1->load(QUrl::fromUserInput(args_.url));
  // An unreadable width or height leaves the design size and fills sizeError_, which main reports
  // in a message box.
  const QSize size = RequestedSize(args_, kDesignSize, &sizeError_);
  resize(size);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }
  // A hidden window's resize event waits until it is shown, so the controls are placed for the new
  // size here directly.
  layoutControls();
}

SkinImage* TForm1::addImage(const QString& name, QRect design, Qt::Edges anchors, bool stretch) {
  auto* image = new SkinImage(name, this);
  // The picture is untinted here; tintPictures recolours it on first show.
  image->setPicture(SkinPicture(name));
  image->setStretch(stretch);
  place(image, design, anchors);
  pictures_.append(image);
  return image;
}

void TForm1::place(QWidget* control, QRect design, Qt::Edges anchors) {
  placed_.append({control, design, anchors});
  control->setGeometry(design);
}

// Controls keep their distance to the edges they are anchored to, as laid out at design size.
void TForm1::layoutControls() {
  // Example: at 735 x 602 both differences are 100, so img22 (right and top) moves from x 395 to
  // 495, img24 (all edges) grows to 724 x 564 and the grip moves to (720, 587).
  const int dw = width() - kDesignSize.width();
  const int dh = height() - kDesignSize.height();
  for (const Placed& p : placed_) {
    QRect r = p.design;
    if (p.anchors & Qt::RightEdge) {
      if (p.anchors & Qt::LeftEdge) {
        r.setWidth(r.width() + dw);
      } else {
        r.moveLeft(r.left() + dw);
      }
    }
    if (p.anchors & Qt::BottomEdge) {
      if (p.anchors & Qt::TopEdge) {
        r.setHeight(r.height() + dh);
      } else {
        r.moveTop(r.top() + dh);
      }
    }
    p.control->setGeometry(r);
  }
}

// The browser's own 2-pixel frame lies outside the page area.
void TForm1::layoutBrowser() {
  const QRect client = Panel1->contentsRect();
  // Example: a 624 x 464 page area gives the browser (-2, -2, 627, 467).
  WebBrowser1->setGeometry(-2, -2, client.width() + 3, client.height() + 3);
}

QRegion TForm1::RoundedShape(QSize size) {
  const int w = size.width();
  const int h = size.height();
  constexpr int kEllipse = 7;
  constexpr int kCut = kEllipse / 2;
  // kCut is 3. Below 8 pixels a side the shape is the plain rectangle; otherwise two crossing
  // rectangles, inset by 3 at the ends, plus four 7 x 7 ellipses round off the corners.
  if (w <= kEllipse || h <= kEllipse) return QRegion(0, 0, w, h);
  QRegion shape(kCut, 0, w - 2 * kCut, h);
  shape += QRegion(0, kCut, w, h - 2 * kCut);
  shape += QRegion(0, 0, kEllipse, kEllipse, QRegion::Ellipse);
  shape += QRegion(w - kEllipse, 0, kEllipse, kEllipse, QRegion::Ellipse);
  shape += QRegion(0, h - kEllipse, kEllipse, kEllipse, QRegion::Ellipse);
  shape += QRegion(w - kEllipse, h - kEllipse, kEllipse, kEllipse, QRegion::Ellipse);
  return shape;
}

void TForm1::tintPictures() {
  const QString key = ColorKeyPath(args_.productKey, args_.registryBase);
  // Works on the picture each control holds at the time; FormShow, its only caller here, runs once
  // per window through shownOnce_.
  for (SkinImage* picture : pictures_) {
    // The colour is read anew for each picture.
    picture->setPicture(TintImage(picture->picture(), ReadCustomColor(registryFile_, key)));
  }
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show event runs FormShow; later ones leave the window as it is.
  if (!shownOnce_) {
    shownOnce_ = true;
    FormShow();
  }
}

void TForm1::FormShow() {
  // A fixed-size window loses the minimise and maximise buttons, and its grip stops resizing and
  // shows the normal cursor.
  if (!args_.resizable()) {
    img2ImgMin->hide();
    img2_Image->hide();
    img28->setEnabled(false);
    img28->unsetCursor();
  }
  lbl1->setText(args_.title);
  lbl1->adjustSize();
  setWindowTitle(args_.title);
  setMask(RoundedShape(size()));
  layoutBrowser();
  tintPictures();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Control geometry comes first so Panel1 has its new size before layoutBrowser reads its
  // contents rectangle.
  layoutControls();
  setMask(RoundedShape(size()));
  layoutBrowser();
}

void TForm1::img2ImgMinClick() {
  showMinimized();
}

void TForm1::img2_ImageClick() {
  if (!args_.resizable()) return;
  // Setting the size below clears the toolkit's maximised state, so the window keeps its own.
  if (maximized_ || (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
    // Restore path: the own flag covers a window whose toolkit state was cleared by the resize
    // below; a minimised or full-screen window is restored the same way.
    const bool wasMaximized = maximized_;
    maximized_ = false;
    showNormal();
    // Back to the size before maximising, also where no window manager restores it.
    if (wasMaximized && normalGeometry_.isValid()) setGeometry(normalGeometry_);
    return;
  }
  normalGeometry_ = geometry();
  maximized_ = true;
  showMaximized();
  if (const QScreen* s = screen()) resize(s->availableGeometry().size());
}

void TForm1::imgClosedClick() {
  close();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Header pieces and the title label feed headerMouse; the event is then passed on unchanged, so
  // the pictures still emit their own signals such as doubleClicked.
  if (watched == img || watched == img21 || watched == img22 || watched == lbl1) headerMouse(event);
  return QWidget::eventFilter(watched, event);
}

void TForm1::headerMouse(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return;
      headerDown_ = true;
      moveStarted_ = false;
      manualMove_ = false;
      // Offset from the window's corner to the pointer: a press at (500, 300) with the window at
      // (400, 250) gives (100, 50).
      moveOffset_ = mouse->globalPosition().toPoint() - pos();
      return;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!headerDown_ || !(mouse->buttons() & Qt::LeftButton)) return;
      if (!moveStarted_) {
        moveStarted_ = true;
        QWindow* window = windowHandle();
        // The window system's move is tried once per press; when it takes over, headerDown_ is
        // cleared so later motion is left to it.
        manualMove_ = !(window && window->startSystemMove());
        if (!manualMove_) headerDown_ = false;
      }
      // Continuing the example, the pointer at (520, 310) moves the window to (420, 260).
      if (manualMove_) move(mouse->globalPosition().toPoint() - moveOffset_);
      return;
    }
    case QEvent::MouseButtonRelease:
      headerDown_ = false;
      manualMove_ = false;
      return;
    default:
      return;
  }
}

void TForm1::img28MouseDown() {
  // A fixed-size window has its grip disabled in FormShow, and this guard keeps a press from
  // resizing it.
  if (!img28->isEnabled()) return;
  if (QWindow* window = windowHandle()) window->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
}

void TForm1::WebBrowser1DocumentComplete(bool) {
  // Runs after every finished load, successful or not; a page address containing "windows_close",
  // matched case-sensitively, closes the window.
  const QUrl location = WebBrowser1->url();
  emit documentComplete(location);
  if (location.toString().contains(QStringLiteral("windows_close"), Qt::CaseSensitive)) close();
}

QImage TForm1::snapshot() {
  // The widget grab is drawn through the rounded shape onto a transparent image, so the four
  // clipped corners stay transparent.
  const QImage shot = grab().toImage().convertToFormat(QImage::Format_ARGB32);
  QImage out(shot.size(), QImage::Format_ARGB32);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setClipRegion(RoundedShape(shot.size()));
  p.drawImage(0, 0, shot);
  return out;
}

}  // namespace webs
