#pragma once
// The main window: a borderless, skinned window with the navigation row in
// its header and the content area `Panel1` in which one pane at a time is
// brought to the front. It fills the desktop's work area (fill mode) or
// takes its own size, moves and resizes through the window system, goes to
// the tray, starts the online customer service, and asks before the program
// ends. The tray and the end of the program belong to the login window: the main
// window asks for them with its signals, which AppContext connects.
// Partners: Unit2.cpp; widgets/Navigator (pane table), account/CustomerService;
// tests/gui/tst_shell_mainwindow.cpp.
#include <QLabel>
#include <QPushButton>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

#include "widgets/Navigator.h"
#include "widgets/Skin.h"

class StartedProgram;

struct WindowContext;

class TForm2 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm2(WindowContext& ctx, QWidget* parent = nullptr);

  // Brings `pane` to the front of the content area: it becomes a child of
  // Panel1, fills it, and is shown on top of the panes shown before, which
  // stay open behind it. `beforeShow` runs just before the pane is shown.
  void ShowPane(QWidget* pane, const std::function<void()>& beforeShow = {});

  // The table from navigation button to pane, filled by AppContext. `beforeShow` runs
  // each time the pane is brought to the front through its button or showPane().
  void setPane(PaneId id, QWidget* pane, std::function<void()> beforeShow = {});
  QWidget* pane(PaneId id) const;
  // Moves the marker to the pane's navigation button and brings the pane to the front.
  void showPane(PaneId id);
  // The pane last brought to the front through its button or showPane() (the SMS pane at first).
  PaneId currentPane() const { return current_; }

  // The navigation marker's x position (the left of the selected button).
  int markerX() const;
  void setMarkerX(int x);

  // Fill mode: the window covers the screen's work area. Leaving it gives
  // the window 800 x 600, centred on the screen.
  bool fillMode() const { return fillMode_; }
  void setFillMode(bool fill);
  // Double-click on the header: switches between the two modes.
  void toggleWindowMode();
  // The shape outside fill mode for a window of `size`: rounded top corners.
  static QRegion windowShape(QSize size);

  // Header
  SkinPicture* Image4 = nullptr;
  SkinPicture* Image11 = nullptr;
  SkinPicture* Image3 = nullptr;
  QLabel* softname = nullptr;
  SkinPicture* Image2 = nullptr;
  SkinPicture* Image9 = nullptr;   // minimise
  SkinPicture* Image10 = nullptr;  // maximise / restore
  SkinPicture* Image7 = nullptr;   // close
  SkinPicture* Image1 = nullptr;   // navigation marker
  // Navigation row, left to right
  SkinPicture* Image30 = nullptr;
  SkinPicture* Image5 = nullptr;
  SkinPicture* Image29 = nullptr;
  SkinPicture* Image59 = nullptr;
  SkinPicture* Image28 = nullptr;
  SkinPicture* Image27 = nullptr;
  SkinPicture* Image26 = nullptr;
  SkinPicture* Image25 = nullptr;
  SkinPicture* Image24 = nullptr;
  SkinPicture* Image60 = nullptr;  // statistics
  SkinPicture* Image22 = nullptr;
  QPushButton* bt_chat = nullptr;
  // On the replies button: how many replies came since the user last looked (hidden at 0).
  QLabel* repliesBadge = nullptr;
  // Content area and borders
  QWidget* Panel1 = nullptr;
  SkinPicture* Image6 = nullptr;   // left edge grip
  SkinPicture* Image14 = nullptr;  // right edge grip
  SkinPicture* Image8 = nullptr;   // bottom edge grip
  SkinPicture* Image13 = nullptr;  // bottom-right corner grip
  SkinPicture* Image12 = nullptr;  // bottom-left corner

 public Q_SLOTS:
  // Exit with confirmation (close button and exit button).
  void Image7Click();
  // Maximise / restore: the mode toggle, announced with windowModeToggled.
  void Image10Click();
  // Minimise to the tray (or restore from it).
  void Image9Click();
  // Online customer service.
  void bt_chatClick();
  // The replies button tells the replies the user has not looked at yet: a badge with
  // the number, and "N 条新回复" as its tooltip.
  void setNewReplies(int count);

 Q_SIGNALS:
  // The maximise / restore button changed the mode; panes whose layout follows it listen.
  void windowModeToggled(bool fill);
  // The minimise button: the program goes into the tray, or comes back from it.
  void trayToggleRequested();
  // The window system minimised the window (the program goes into the tray when there is one).
  void minimized();
  // The window was closed: the login window closes too, which ends the program.
  void closed();
  // A pane was brought to the front through its button or showPane().
  void paneShown(PaneId id);

 public:
  void setVisible(bool visible) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The constructor's groups of controls.
  void buildBorders();
  void buildHeader();
  void buildContentArea();
  void buildNavigation();
  void buildTitle();
  void buildWindowButtons();
  void FormShow();
  void navClick(SkinPicture* button);
  void relayout(QSize size);
  // Sets the window's shape for its current size: none in fill mode.
  void applyMask();
  void beginMove();
  void beginResize(Qt::Edges edges);
  SkinPicture* makePicture(const QString& name);
  SkinPicture* buttonOf(PaneId id) const;

  struct PaneEntry {
    QWidget* widget = nullptr;
    std::function<void()> beforeShow;
  };

  WindowContext& ctx_;
  std::map<PaneId, PaneEntry> panes_;
  PaneId current_ = PaneId::Sms;
  bool fillMode_ = true;
  QList<SkinPicture*> nav_;
  QPoint pressPos_;
  bool pressOnTitle_ = false;
  // The customer-service window this program started.
  std::shared_ptr<StartedProgram> chat_;
};
