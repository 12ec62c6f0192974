/*
 * Builds the frameless main window. It has a skinned header with the title and window hot spots, a
 * navigation row of eleven buttons, a content area (Panel1) that hosts panes registered through
 * setPane, and border pictures that start system resizes. A navigation click maps the button's
 * index in nav_ to the same index in kNav, moves the marker under it and shows the pane through
 * ShowPane, which reparents the pane into Panel1 and sizes it to fill. The exit button and the
 * close hot spot both end in Image7Click, which saves the SMS text and asks before closing. Fill
 * mode and window mode switch between the screen's work area and a centred 800 × 600 rectangle.
 * Each size change reruns relayout and applyMask. Minimising, closing, mode changes and pane
 * changes leave the window only as signals.
 */
#include "shell/Unit2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <optional>

#include "account/CustomerService.h"
#include "account/Session.h"
#include "platform/Dialogs.h"
#include "platform/InstallDir.h"
#include "platform/Launcher.h"
#include "platform/ProgramTitle.h"
#include "platform/RaiseChannel.h"
#include "settings/Config.h"
#include "settings/InstallSettings.h"
#include "widgets/Navigator.h"
#include "widgets/WindowContext.h"

namespace {

// One entry of kNav. A missing pane marks the exit button, which navClick sends to Image7Click.
struct NavButton {
  const char* name;
  int left;
  Skin::NavIcon icon;
  const char* label;
  std::optional<PaneId> pane;  // none: the exit button
};

// The navigation row, left to right, at top 40, and the pane of each button. The buttons
// from the address book on sit 14 pixels closer than they used to, so that the statistics
// button fits before the exit button and the exit button ends where the customer-service
// button begins.
const NavButton kNav[] = {
    {"Image30", 23, Skin::NavIcon::Sms, "发短信", PaneId::Sms},
    {"Image5", 85, Skin::NavIcon::Mms, "发彩信", PaneId::Mms},
    {"Image29", 149, Skin::NavIcon::Fax, "发传真", PaneId::Fax},
    {"Image59", 214, Skin::NavIcon::Voice, "语音", PaneId::Voice},
    {"Image28", 276, Skin::NavIcon::Contacts, "名片夹", PaneId::Contacts},
    {"Image27", 338, Skin::NavIcon::SentLog, "发送记录", PaneId::SentLog},
    {"Image26", 400, Skin::NavIcon::Phrases, "短语", PaneId::Phrases},
    {"Image25", 463, Skin::NavIcon::Replies, "回复", PaneId::Replies},
    {"Image24", 527, Skin::NavIcon::Maintenance, "系统维护", PaneId::Maintenance},
    {"Image60", 589, Skin::NavIcon::Statistics, "统计", PaneId::Statistics},
    {"Image22", 645, Skin::NavIcon::Exit, "退出", std::nullopt},
};

// The content area starts at y 111, just under the 113-pixel header pictures.
constexpr int kNavTop = 40;
constexpr int kHeaderHeight = 113;

}  // namespace

// Sibling widgets stack in creation order. The build steps therefore run bottom to top, with the
// navigation buttons created after the marker so they sit above it. The final relayout places
// everything for the initial 816 × 584 size.
TForm2::TForm2(WindowContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("TForm2"));
  setWindowTitle(QStringLiteral("主界面"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Skin::mainBackground());
  setPalette(pal);
  resize(816, 584);

  buildBorders();
  buildHeader();
  buildContentArea();
  buildNavigation();
  buildTitle();
  buildWindowButtons();
  relayout(size());
}

void TForm2::buildBorders() {
  // Borders first: they lie under the content area.
  Image6 = makePicture(QStringLiteral("Image6"));
  Image6->setCursor(Qt::SizeHorCursor);
  Image14 = makePicture(QStringLiteral("Image14"));
  Image14->setCursor(Qt::SizeHorCursor);
  Image8 = makePicture(QStringLiteral("Image8"));
  Image8->setCursor(Qt::SizeVerCursor);
  Image13 = makePicture(QStringLiteral("Image13"));
  Image13->setCursor(Qt::SizeFDiagCursor);
  Image12 = makePicture(QStringLiteral("Image12"));
  connect(Image6, &SkinPicture::pressed, this, [this] { beginResize(Qt::LeftEdge); });
  connect(Image14, &SkinPicture::pressed, this, [this] { beginResize(Qt::RightEdge); });
  connect(Image8, &SkinPicture::pressed, this, [this] { beginResize(Qt::BottomEdge); });
  connect(Image13, &SkinPicture::pressed, this, [this] {
    // The corner takes the window out of fill mode before the resize.
    fillMode_ = false;
    applyMask();
    beginResize(Qt::BottomEdge | Qt::RightEdge);
  });
}

void TForm2::buildHeader() {
  // Header.
  Image4 = makePicture(QStringLiteral("Image4"));
  Image11 = makePicture(QStringLiteral("Image11"));
  Image3 = makePicture(QStringLiteral("Image3"));
  Image4->setPicture(Skin::headerLeft(QSize(521, kHeaderHeight)));
  Image11->setPicture(Skin::headerMiddle(QSize(17, kHeaderHeight)), true);
  for (SkinPicture* part : {Image4, Image11, Image3})
    connect(part, &SkinPicture::doubleClicked, this, &TForm2::toggleWindowMode);
  // Only the middle and right header parts start a move. The title label does the same through
  // eventFilter.
  for (SkinPicture* part : {Image11, Image3}) connect(part, &SkinPicture::dragStarted, this, &TForm2::beginMove);
}

void TForm2::buildContentArea() {
  // Content area.
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setAutoFillBackground(true);
  Panel1->setPalette(palette());
  // Panel1's resize events reach eventFilter, which keeps hosted panes filling it.
  Panel1->installEventFilter(this);
}

void TForm2::buildNavigation() {
  // Marker, then the navigation buttons above it.
  Image1 = makePicture(QStringLiteral("Image1"));
  Image1->setPicture(Skin::navMarker());
  Image1->setGeometry(kNav[0].left, kNavTop, 57, 57);
  // The marker starts under the first button (x 23). It never takes clicks.
  Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
  for (const NavButton& b : kNav) {
    SkinPicture* button = makePicture(QString::fromLatin1(b.name));
    button->setPicture(Skin::navButton(b.icon, QString::fromUtf8(b.label)));
    button->setGeometry(b.left, kNavTop, 57, 65);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(QString::fromUtf8(b.label));
    connect(button, &SkinPicture::clicked, this, [this, button] { navClick(button); });
    nav_ << button;
  }
  // nav_ was filled in kNav order, so nav_[i] and kNav[i] always describe the same button. The
  // named members alias those entries.
  Image30 = nav_[0];
  Image5 = nav_[1];
  Image29 = nav_[2];
  Image59 = nav_[3];
  Image28 = nav_[4];
  Image27 = nav_[5];
  Image26 = nav_[6];
  Image25 = nav_[7];
  Image24 = nav_[8];
  Image60 = nav_[9];
  Image22 = nav_[10];

  // As a child of the replies button, the badge moves with it. It lets clicks through to the
  // button.
  repliesBadge = new QLabel(Image25);
  repliesBadge->setObjectName(QStringLiteral("repliesBadge"));
  repliesBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
  repliesBadge->setAlignment(Qt::AlignCenter);
  repliesBadge->setFont(Skin::font(11, true));
  repliesBadge->setStyleSheet(QStringLiteral(
      "QLabel#repliesBadge { color: white; background-color: rgb(220, 30, 30); border-radius: 8px; padding: 0 3px; }"));
  repliesBadge->hide();
}

// A count of zero or less hides the badge and restores the plain tooltip. For 150 the badge reads
// "99+" and the tooltip "150 条新回复". The width is at least 16, and the badge sits in the button's
// top-right corner: on a 57-wide button with width 16 it starts at x 41.
void TForm2::setNewReplies(int count) {
  const QString label = QStringLiteral("回复");
  if (count <= 0) {
    repliesBadge->hide();
    repliesBadge->setToolTip(QString());
    Image25->setToolTip(label);
    return;
  }
  const QString news = QStringLiteral("%1 条新回复").arg(count);
  repliesBadge->setText(count > 99 ? QStringLiteral("99+") : QString::number(count));
  repliesBadge->setToolTip(news);
  Image25->setToolTip(news);
  const int width = qMax(16, repliesBadge->sizeHint().width());
  repliesBadge->setGeometry(Image25->width() - width, 0, width, 16);
  repliesBadge->show();
  repliesBadge->raise();
}

void TForm2::buildTitle() {
  // Title.
  softname = new QLabel(ProgramTitle() + QStringLiteral("- 融合通信专家"), this);
  softname->setObjectName(QStringLiteral("softname"));
  softname->setFont(Skin::font(14, true));
  QPalette titlePal = softname->palette();
  titlePal.setColor(QPalette::WindowText, Qt::white);
  softname->setPalette(titlePal);
  softname->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The title label's mouse events go through eventFilter, which moves the window on drag and
  // toggles the mode on double click.
  softname->installEventFilter(this);
  Image2 = makePicture(QStringLiteral("Image2"));
  Image2->setPicture(Skin::emblem(22));
  Image2->setGeometry(8, 5, 22, 22);

  bt_chat = new QPushButton(QStringLiteral("在线客服"), this);
  bt_chat->setObjectName(QStringLiteral("bt_chat"));
  bt_chat->setCursor(Qt::PointingHandCursor);
  bt_chat->setFont(Skin::font(13, true));
  bt_chat->setStyleSheet(QStringLiteral(
      "QPushButton#bt_chat { color: white; background-color: rgb(255, 128, 0); border: 1px solid rgb(214, 98, 0);"
      " border-radius: 4px; }"
      "QPushButton#bt_chat:hover { background-color: rgb(255, 146, 36); }"
      "QPushButton#bt_chat:pressed { background-color: rgb(232, 112, 0); }"));
  // relayout never moves this button, so it keeps this position at every window size.
  bt_chat->setGeometry(703, 72, 88, 33);
  connect(bt_chat, &QPushButton::clicked, this, &TForm2::bt_chatClick);
}

void TForm2::buildWindowButtons() {
  // Invisible hot spots over the window buttons drawn in Image3.
  Image9 = makePicture(QStringLiteral("Image9"));
  // The three hot spots are positioned in relayout, counted from the right edge.
  Image10 = makePicture(QStringLiteral("Image10"));
  Image7 = makePicture(QStringLiteral("Image7"));
  Image9->setToolTip(QStringLiteral("最小化"));
  Image10->setToolTip(QStringLiteral("最大化/还原"));
  Image7->setToolTip(QStringLiteral("关闭"));
  connect(Image9, &SkinPicture::clicked, this, &TForm2::Image9Click);
  connect(Image10, &SkinPicture::clicked, this, &TForm2::Image10Click);
  connect(Image7, &SkinPicture::clicked, this, &TForm2::Image7Click);
}

SkinPicture* TForm2::makePicture(const QString& name) {
  return new SkinPicture(this, name);
}

// A second call for the same id replaces the earlier entry. The beforeShow callback runs each time
// showPane shows the pane.
void TForm2::setPane(PaneId id, QWidget* pane, std::function<void()> beforeShow) {
  panes_[id] = PaneEntry{pane, std::move(beforeShow)};
}

QWidget* TForm2::pane(PaneId id) const {
  const auto it = panes_.find(id);
  return it == panes_.end() ? nullptr : it->second.widget;
}

// Walks nav_ alongside kNav. The exit entry has no pane, so it never matches, and an id without a
// button gives nullptr.
SkinPicture* TForm2::buttonOf(PaneId id) const {
  for (int i = 0; i < nav_.size(); ++i)
    if (kNav[i].pane == id) return nav_[i];
  return nullptr;
}

// The marker moves even when no pane is registered for the id. In that case current_ stays as it
// was and paneShown is not emitted.
void TForm2::showPane(PaneId id) {
  if (SkinPicture* button = buttonOf(id)) setMarkerX(button->x());
  const auto it = panes_.find(id);
  if (it == panes_.end()) return;
  ShowPane(it->second.widget, it->second.beforeShow);
  current_ = id;
  Q_EMIT paneShown(id);
}

// At 816 × 584 the middle header strip is 17 wide at x 520 (816 − 799, at least 1), and the right
// part starts at 533. The hot spots land at x 760, 776 and 792, and Panel1 becomes 800 × 468 at
// (9, 111). The right header picture is built only when it is missing or not 283 wide.
void TForm2::relayout(QSize size) {
  const int w = size.width(), h = size.height();
  Image4->setGeometry(0, 0, 521, kHeaderHeight);
  Image11->setGeometry(520, 0, qMax(1, w - 799), kHeaderHeight);
  Image3->setGeometry(w - 283, 0, 283, kHeaderHeight);
  if (Image3->picture().width() != 283 || Image3->picture().isNull())
    Image3->setPicture(Skin::headerRight(QSize(283, kHeaderHeight)));
  softname->setGeometry(32, 8, 729, 25);
  Image9->setGeometry(w - 56, 8, 17, 17);
  Image10->setGeometry(w - 40, 8, 17, 17);
  Image7->setGeometry(w - 24, 8, 17, 17);
  Panel1->setGeometry(9, 111, w - 16, h - 116);
  Image6->setGeometry(0, 110, 15, h - 110);
  Image14->setGeometry(w - 17, 96, 17, h - 104);
  Image8->setGeometry(8, h - 17, w - 6, 17);
  Image13->setGeometry(w - 16, h - 15, 17, 17);
  Image12->setGeometry(0, h - 15, 9, 17);
  Image6->setPicture(Skin::borderLeft(Image6->size()));
  Image14->setPicture(Skin::borderRight(QSize(17, Image14->height())));
  Image8->setPicture(Skin::borderBottom(Image8->size()));
  Image13->setPicture(Skin::cornerBottomRight(QSize(16, 15)));
  Image12->setPicture(Skin::cornerBottomLeft(QSize(9, 15)));
}

// Fill mode passes an empty region. Window mode passes the rounded shape for the current size.
void TForm2::applyMask() {
  if (fillMode_) {
    Skin::setWindowShape(this, QRegion());
    return;
  }
  Skin::setWindowShape(this, windowShape(size()));
}

QRegion TForm2::windowShape(QSize size) {
  // Rounded top corners (radius 6); the rest of the window is square. Built from
  // rectangles and corner discs: every part lies inside the shape, so overlaps
  // add nothing and cut nothing out.
  constexpr int kDisc = 12;
  const int w = size.width(), h = size.height();
  // A window of 12 pixels or less in either direction gets a plain rectangle. For 800 × 600 the
  // parts are (0,6,800,594), the strip (6,0,788,6) and discs at x 0 and x 788.
  if (w <= kDisc || h <= kDisc) return QRegion(0, 0, w, h);
  QRegion shape(0, kDisc / 2, w, h - kDisc / 2);
  shape += QRegion(kDisc / 2, 0, w - kDisc, kDisc / 2);
  shape += QRegion(0, 0, kDisc, kDisc, QRegion::Ellipse);
  shape += QRegion(w - kDisc, 0, kDisc, kDisc, QRegion::Ellipse);
  return shape;
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Panel1 && event->type() == QEvent::Resize) {
    // Hosted panes fill the content area.
    for (QObject* child : Panel1->children()) {
      // Only child widgets that are not separate windows are stretched to the panel's rectangle.
      if (auto* pane = qobject_cast<QWidget*>(child); pane && !pane->isWindow()) pane->setGeometry(Panel1->rect());
    }
  } else if (watched == softname) {
    // Only mouse events are mouse events: every other event reaching the title
    // label (paint, enter, tooltip...) passes by untouched.
    auto* me = dynamic_cast<QMouseEvent*>(event);
    if (!me) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        if (me->button() == Qt::LeftButton) {
          pressOnTitle_ = true;
          // One press starts at most one move. The flag is cleared once the pointer has travelled
          // the platform's drag distance (Manhattan length) with the left button held.
          pressPos_ = me->position().toPoint();
        }
        break;
      case QEvent::MouseMove:
        if (pressOnTitle_ && (me->buttons() & Qt::LeftButton) &&
            (me->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
          pressOnTitle_ = false;
          beginMove();
        }
        break;
      case QEvent::MouseButtonRelease:
        pressOnTitle_ = false;
        break;
      case QEvent::MouseButtonDblClick:
        if (me->button() == Qt::LeftButton) toggleWindowMode();
        // The double click is consumed so the label does nothing further with it.
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm2::beginMove() {
  // Before the native window exists, windowHandle() is null and nothing happens.
  if (QWindow* win = windowHandle()) win->startSystemMove();
}

void TForm2::beginResize(Qt::Edges edges) {
  if (QWindow* win = windowHandle()) win->startSystemResize(edges);
}

void TForm2::ShowPane(QWidget* pane, const std::function<void()>& beforeShow) {
  // A null pane is ignored. Earlier panes are not hidden; they only end up below this one.
  if (!pane) return;
  if (pane->parentWidget() != Panel1) pane->setParent(Panel1);
  pane->resize(Panel1->width(), Panel1->height());
  pane->move(0, 0);
  // In front of every pane shown before.
  pane->raise();
  if (beforeShow) beforeShow();
  pane->show();
  pane->raise();
}

// The marker's x tells which button it is under. The first button sits at 23, and every other
// button at 85 or more.
int TForm2::markerX() const {
  return Image1->x();
}

void TForm2::setMarkerX(int x) {
  Image1->move(x, kNavTop);
}

void TForm2::navClick(SkinPicture* button) {
  const int i = nav_.indexOf(button);
  // A button that is not in nav_ is ignored.
  if (i < 0) return;
  if (!kNav[i].pane) {
    Image7Click();
    return;
  }
  showPane(*kNav[i].pane);
}

// Fill mode takes the screen's available geometry. Window mode centres an 800 × 600 rectangle on
// it. With no screen at all, the work area falls back to 800 × 600 at the origin.
void TForm2::setFillMode(bool fill) {
  fillMode_ = fill;
  QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
  const QRect work = scr ? scr->availableGeometry() : QRect(0, 0, 800, 600);
  QRect target;
  if (fill) {
    target = work;
  } else {
    target = QRect(0, 0, 800, 600);
    target.moveCenter(work.center());
  }
  setGeometry(target);
  // The controls and the shape follow the size the window has now; every later
  // change of size (the window system's own included) comes through resizeEvent.
  // The shape changes with the mode also when the size stays.
  relayout(size());
  applyMask();
}

void TForm2::toggleWindowMode() {
  setFillMode(!fillMode_);
}

void TForm2::Image10Click() {
  // Only this hot spot announces the new mode. A double click on the header or title toggles
  // without the signal.
  toggleWindowMode();
  Q_EMIT windowModeToggled(fillMode_);
}

void TForm2::Image9Click() {
  // The minimise hot spot only emits a signal. Whatever is connected to it decides between the
  // tray and an ordinary minimise.
  Q_EMIT trayToggleRequested();
}

void TForm2::Image7Click() {
  Config config;
  // The text is kept for the next run before the question, also when the
  // user then stays.
  if (!config.setLasttxt(ctx_.navigator.messageText(PaneId::Sms).trimmed())) {
    // If the text cannot be saved, the error is shown and the program does not quit.
    Dialogs::instance().error(config.lastError());
    return;
  }
  if (Dialogs::instance().message(nullptr, QStringLiteral("真的要退出吗？"), QStringLiteral("确认"),
                                  Dialogs::Icon::Question, Dialogs::Buttons::OkCancel) != Dialogs::Answer::Ok)
    return;
  // close() reaches closeEvent, which accepts and emits closed.
  close();
}

void TForm2::bt_chatClick() {
  // One customer-service window: while the one started here runs, it comes to the front.
  if (chat_ && chat_->running()) {
    // The raise request is named after the running process's id, for example "vistrel-4120".
    askToRaise(QStringLiteral("vistrel-%1").arg(chat_->processId()));
    return;
  }
  const QStringList args =
      CustomerService::websArguments(InstallSettings::current().siteBaseUrl, ctx_.session.agentcode, ctx_.session.uid);
  // A failed start is not reported.
  chat_ = Launcher::instance().startWatched(InstallDir::programFile(executableName(QStringLiteral("webs"))), args,
                                            InstallDir::path());
}

void TForm2::FormShow() {
  // The chat button's visibility is recomputed from the agent code on every shown event that the
  // program itself caused.
  bt_chat->setVisible(CustomerService::chatVisible(ctx_.session.agentcode));
  if (markerX() < 60) {
    // ShowPane is called with the widget only, so the registered beforeShow callback does not run,
    // and current_ and paneShown are left as they were.
    ShowPane(pane(PaneId::Sms));
  }
}

void TForm2::setVisible(bool visible) {
  // Take the work area before the window appears, not after.
  if (visible && !isVisible() && fillMode_) setFillMode(true);
  QWidget::setVisible(visible);
}

void TForm2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events from the window system, such as a restore, do not rerun FormShow.
  if (!event->spontaneous()) FormShow();
}

void TForm2::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout(size());
  applyMask();
}

void TForm2::closeEvent(QCloseEvent* event) {
  // Closing is never refused here. Any confirmation happens before close() is called.
  event->accept();
  Q_EMIT closed();
}

void TForm2::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The window system's own minimise also goes to the tray.
  if (event->type() == QEvent::WindowStateChange && isMinimized()) Q_EMIT minimized();
}
