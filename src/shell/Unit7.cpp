// The maintenance pane, the last pane of the main window's navigation row.
#include "shell/Unit7.h"

#include <QHeaderView>
#include <QShowEvent>

#include "account/Maintenance.h"
#include "account/Session.h"
#include "account/UpdateCheck.h"
#include "platform/Dialogs.h"
#include "service/HttpClient.h"
#include "settings/FileFolders.h"
#include "widgets/Background.h"
#include "widgets/Navigator.h"
#include "widgets/NoticeBox.h"
#include "widgets/WindowContext.h"

namespace {

QLabel* caption(const QString& text, QWidget* parent, const QRect& geometry) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(geometry);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

}  // namespace

TForm7::TForm7(WindowContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm7"), QStringLiteral("系统维护"), parent), ctx_(ctx) {
  resize(690, 446);
  const int top = kHeadingHeight + 4;

  GroupBox1 = new QGroupBox(QStringLiteral("组别"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setProperty("section", true);
  tv1 = new QTreeWidget(GroupBox1);
  tv1->setObjectName(QStringLiteral("tv1"));
  tv1->setHeaderHidden(true);
  tv1->setFrameShape(QFrame::NoFrame);
  tv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tv1->setRootIsDecorated(true);
  tv1->setIndentation(18);
  tv1->setFont(Skin::font(13));
  tv1->setStyleSheet(
      QStringLiteral("QTreeWidget { background: white; }"
                     "QTreeWidget::item { height: 24px; }"));
  auto* root = new QTreeWidgetItem(tv1, {QStringLiteral("系统维护")});
  for (const char16_t* name : {u"修改密码", u"余额查询", u"备份数据", u"恢复备份", u"在线升级"})
    new QTreeWidgetItem(root, {QString::fromUtf16(name)});
  tv1->expandAll();
  connect(tv1, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { tv1Change(current); });

  Label1 = new QLabel(QStringLiteral("当前版本号：") + LocalVersion(), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(Skin::font(14, true));
  QPalette blue = Label1->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  Label1->setPalette(blue);
  Label1->setGeometry(205, top + 6, 300, 24);

  GroupBox2 = new QGroupBox(QStringLiteral("修改密码"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setProperty("section", true);
  GroupBox2->setGeometry(205, top + 40, 330, 232);
  auto* tip = new QLabel(QStringLiteral("温馨提示：建议6-12位密码"), GroupBox2);
  tip->setGeometry(24, 24, 280, 22);
  QPalette tipPal = tip->palette();
  tipPal.setColor(QPalette::WindowText, QColor(204, 0, 0));
  tip->setPalette(tipPal);
  caption(QStringLiteral("账号："), GroupBox2, QRect(20, 54, 64, 24));
  loginuser = new QLabel(GroupBox2);
  loginuser->setObjectName(QStringLiteral("loginuser"));
  loginuser->setGeometry(92, 54, 200, 24);
  loginuser->setFont(Skin::font(12, true));
  caption(QStringLiteral("老密码"), GroupBox2, QRect(20, 86, 64, 24));
  oldpwd = new QLineEdit(GroupBox2);
  oldpwd->setObjectName(QStringLiteral("oldpwd"));
  oldpwd->setGeometry(92, 86, 180, 24);
  caption(QStringLiteral("新密码"), GroupBox2, QRect(20, 118, 64, 24));
  newpwd = new QLineEdit(GroupBox2);
  newpwd->setObjectName(QStringLiteral("newpwd"));
  newpwd->setGeometry(92, 118, 180, 24);
  caption(QStringLiteral("确认新密码"), GroupBox2, QRect(4, 150, 80, 24));
  newpwd2 = new QLineEdit(GroupBox2);
  newpwd2->setObjectName(QStringLiteral("newpwd2"));
  newpwd2->setGeometry(92, 150, 180, 24);
  for (QLineEdit* e : {oldpwd, newpwd, newpwd2}) {
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(50);
    e->setProperty("boxed", true);
  }
  LbSpeedButton1 = new QPushButton(QStringLiteral("修改密码"), GroupBox2);
  LbSpeedButton1->setObjectName(QStringLiteral("LbSpeedButton1"));
  LbSpeedButton1->setGeometry(92, 188, 96, 28);
  LbSpeedButton1->setProperty("accent", true);
  LbSpeedButton1->setFont(Skin::font(12, true));
  LbSpeedButton1->setCursor(Qt::PointingHandCursor);
  connect(LbSpeedButton1, &QPushButton::clicked, this, &TForm7::LbSpeedButton1Click);

  status = new QLabel(this);
  status->setObjectName(QStringLiteral("status"));
  status->setTextFormat(Qt::PlainText);
  status->setGeometry(205, top + 278, 330, 22);

  // The account shown follows the Session (a login, a sign-up).
  connect(&ctx_.session, &Session::changed, this, [this] { loginuser->setText(ctx_.session.uid.trimmed()); });
}

void TForm7::resizeEvent(QResizeEvent* event) {
  SkinPane::resizeEvent(event);
  const int top = kHeadingHeight + 4;
  GroupBox1->setGeometry(8, top, 185, height() - top - 6);
  tv1->setGeometry(6, 20, GroupBox1->width() - 12, GroupBox1->height() - 26);
}

void TForm7::showEvent(QShowEvent* event) {
  SkinPane::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TForm7::FormShow() {
  tv1->expandAll();
  loginuser->setText(ctx_.session.uid.trimmed());
}

void TForm7::tv1Change(QTreeWidgetItem* current) {
  if (!current) return;
  const QString entry = current->text(0);
  if (entry == QStringLiteral("余额查询")) {
    balanceQuery();
  } else if (entry == QStringLiteral("在线升级")) {
    try {
      StartUpdater();
    } catch (...) {
      Dialogs::instance().message(this, QStringLiteral("抱歉请您重新登录平台!"), Dialogs::programTitle(),
                                  Dialogs::Icon::None);
    }
  } else if (entry == QStringLiteral("备份数据")) {
    backup();
  } else if (entry == QStringLiteral("恢复备份")) {
    restore();
  }
}

void TForm7::backup() {
  try {
    const QString target = FileFolders::saveFile(this, FileKind::Backup, QString(), QStringLiteral("数据备份"),
                                                 QString(), QStringLiteral("db"));
    if (target.isEmpty()) return;
    ShowNotices({BackupDatabase(target)}, this);
  } catch (...) {
    Dialogs::instance().message(this, QStringLiteral("备份失败,请重来!"), Dialogs::programTitle(), Dialogs::Icon::None);
  }
}

void TForm7::restore() {
  const QString source = FileFolders::openFile(this, FileKind::Backup, QStringLiteral("恢复备份"),
                                               QStringLiteral("数据库备份 (*.db *.bak);;所有文件 (*)"));
  if (source.isEmpty()) return;
  if (Dialogs::instance().message(this, RestoreQuestion(source), QStringLiteral("恢复备份"), Dialogs::Icon::Question,
                                  Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
    return;
  bool restored = false;
  const Notice told = RestoreDatabase(source, &restored);
  // Lists read from the former file are read again from the restored one.
  if (restored) {
    ctx_.navigator.contactsChanged();
    ctx_.navigator.sentLogChanged();
  }
  ShowNotices({told}, this);
}

void TForm7::balanceQuery() {
  const QString url = BalanceQueryUrl(ctx_.session);
  RunInBackground(
      this, BusySign{{tv1}, status, QStringLiteral("正在查询余额…")}, [url] { return HttpGetText(url); },
      [this](const QString& reply) { ShowNotices({BalanceNotice(reply)}, this); });
}

void TForm7::LbSpeedButton1Click() {
  const PasswordChangeOutcome refused =
      CheckPasswordChange(oldpwd->text(), newpwd->text(), newpwd2->text(), ctx_.session);
  if (!refused.notices.isEmpty()) return showPasswordChange(refused);
  const QString url = PasswordChangeUrl(newpwd->text(), ctx_.session);
  RunInBackground(
      this, BusySign{{oldpwd, newpwd, newpwd2, LbSpeedButton1}, status, QStringLiteral("正在修改密码…")},
      [url] { return HttpGetText(url); },
      [this](const QString& reply) { showPasswordChange(ApplyPasswordChangeReply(reply)); });
}

void TForm7::showPasswordChange(const PasswordChangeOutcome& out) {
  ShowNotices(out.notices, this);
  if (out.focus == QStringLiteral("newpwd")) newpwd->setFocus();
  if (out.focus == QStringLiteral("newpwd2")) {
    newpwd2->clear();
    newpwd2->setFocus();
  }
}
