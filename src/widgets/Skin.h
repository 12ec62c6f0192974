#pragma once
// The program's skin: colours, fonts and the pictures of the login window,
// the main window's header, borders and navigation buttons, all drawn in
// code. Also the two small widgets the skinned windows are built from: a
// picture that reports presses, clicks and double-clicks, and the base of
// every pane hosted in the main window.
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QApplication;
class QPainter;

namespace Skin {

QColor mainBackground();   // RGB(211, 234, 245): main window and panes
QColor loginBackground();  // RGB(197, 223, 252)
QColor chatOrange();       // RGB(255, 128, 0): the customer-service button
QColor headerDark();
QColor headerLight();
QColor frameColor();  // outer line of the window borders

// The one style sheet of the panes and dialogs (widgets/pane.qss): buttons, groups,
// boxed edits, grids. A pane's main button sets the property accent=true, a boxed
// section group section=true, a boxed edit boxed=true.
QString paneStyle();

// "Noto Sans CJK SC" at a pixel size.
QFont font(int pixelSize, bool bold = false);
// Application-wide font and palette.
void applyApplicationLook(QApplication& app);

enum class NavIcon { Sms, Mms, Fax, Voice, Contacts, SentLog, Phrases, Replies, Maintenance, Statistics, Exit };

// A navigation button: icon above its label, on a transparent ground.
QPixmap navButton(NavIcon icon, const QString& label, QSize size = QSize(57, 65));
// The highlight placed behind the selected navigation button.
QPixmap navMarker(QSize size = QSize(57, 57));
// The three parts of the main window's header.
QPixmap headerLeft(QSize size);    // Image4
QPixmap headerMiddle(QSize size);  // Image11 (stretched)
QPixmap headerRight(QSize size);   // Image3, with the minimise, maximise and close buttons
// Border pieces of the main window.
QPixmap borderLeft(QSize size);
QPixmap borderRight(QSize size);
QPixmap borderBottom(QSize size);
QPixmap cornerBottomRight(QSize size);
QPixmap cornerBottomLeft(QSize size);
// Background of the login window, with the product name and the close mark.
QPixmap loginBackgroundPicture(QSize size);
// The program's emblem (title icon, window and tray icon).
QPixmap emblem(int size);
QIcon appIcon();
// Gives a top-level window the shape `region` (its see-through corners).
// Platforms without window shapes (off-screen rendering) keep the rectangle.
void setWindowShape(QWidget* window, const QRegion& region);
// Background of a pane or dialog with its caption as a heading band
// (SkinPane::kHeadingHeight high).
void paintHeading(QPainter& p, const QRect& r, const QString& caption);
// A small push button of the panes' tool rows: hand cursor, no focus, 24 high.
QPushButton* toolButton(QWidget* parent, const QString& objectName, const QString& caption);

}  // namespace Skin

// A picture control: paints its pixmap (stretched or at its size) and reports
// mouse presses, clicks (release inside) and double-clicks.
class SkinPicture : public QWidget {
  Q_OBJECT
 public:
  explicit SkinPicture(QWidget* parent = nullptr, const QString& name = QString());
  void setPicture(const QPixmap& picture, bool stretch = false);
  QPixmap picture() const { return picture_; }

 Q_SIGNALS:
  void pressed();
  void clicked();
  void doubleClicked();
  // The mouse moved beyond the drag distance with the left button held.
  void dragStarted();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QPixmap picture_;
  bool stretch_ = false;
  bool down_ = false;
  bool dragging_ = false;
  QPoint pressPos_;
};

// Base of the panes and dialogs of the program: a borderless window in the
// main background colour, with its caption as a heading at the top.
class SkinPane : public QWidget {
  Q_OBJECT
 public:
  SkinPane(const QString& name, const QString& caption, QWidget* parent = nullptr);
  // Height of the heading band; the pane's own controls start below it.
  static constexpr int kHeadingHeight = 34;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Base of the program's dialogs: the same background and heading as a pane.
class SkinDialog : public QDialog {
  Q_OBJECT
 public:
  SkinDialog(const QString& name, const QString& caption, QSize size, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
