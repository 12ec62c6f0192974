// TForm1: the webs window. A borderless, skinned window with a rounded shape that shows one
// web page; its skin is tinted with the colour read from the registry stand-in.
#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include "WebsArgs.h"

class QLabel;
class QWebEngineView;

namespace webs {

class SkinImage;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize kDesignSize{635, 502};

  // Creates the window: navigates to the page and sizes the window from the arguments.
  // registryFile is the settings file read for the skin colour.
  TForm1(const WebsArgs& args, const QString& registryFile, QWidget* parent = nullptr);

  // The message of a width or height argument that is not a decimal integer, else empty.
  QString sizeError() const { return sizeError_; }

  QWebEngineView* browser() const { return WebBrowser1; }

  // The window as it looks, outside its rounded shape transparent.
  QImage snapshot();

  // The rounded shape of the window for a size: a rounded rectangle with 7 x 7 corner ellipses.
  static QRegion RoundedShape(QSize size);

 signals:
  void documentComplete(const QUrl& location);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Placed {
    QWidget* control;
    QRect design;
    Qt::Edges anchors;
  };

  SkinImage* addImage(const QString& name, QRect design, Qt::Edges anchors, bool stretch);
  void place(QWidget* control, QRect design, Qt::Edges anchors);
  void layoutControls();
  void layoutBrowser();
  void tintPictures();

  void FormShow();
  void img2ImgMinClick();
  void img2_ImageClick();
  void imgClosedClick();
  void headerMouse(QEvent* event);
  void img28MouseDown();
  void WebBrowser1DocumentComplete(bool ok);

  WebsArgs args_;
  QString registryFile_;
  QString sizeError_;
  bool shownOnce_ = false;
  QRect normalGeometry_;  // the window's place before it was maximised
  bool maximized_ = false;
  QList<Placed> placed_;
  QList<SkinImage*> pictures_;

  SkinImage* img = nullptr;
  SkinImage* img21 = nullptr;
  SkinImage* img22 = nullptr;
  SkinImage* img2ImgMin = nullptr;
  SkinImage* img2_Image = nullptr;
  SkinImage* imgClosed = nullptr;
  SkinImage* img28 = nullptr;
  QLabel* lbl1 = nullptr;
  QWidget* Panel1 = nullptr;
  QWebEngineView* WebBrowser1 = nullptr;

  // Header drag: the window system's move starts at the first motion with the button down;
  // where the window system cannot move the window, it is moved by hand.
  bool headerDown_ = false;
  bool moveStarted_ = false;
  bool manualMove_ = false;
  QPoint moveOffset_;
};

}  // namespace webs
