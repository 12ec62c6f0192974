#include "widgets/QtDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "widgets/Skin.h"

namespace {
QtDialogs qtDialogs;
Dialogs* current = nullptr;

QWidget* ownerOr(QWidget* owner) {
  return owner ? owner : QApplication::activeWindow();
}
}  // namespace

Dialogs& Dialogs::instance() {
  return current ? *current : qtDialogs;
}

void Dialogs::setInstance(Dialogs* dialogs) {
  current = dialogs;
}

void DressMessageBox(QMessageBox& box) {
  // The panes' colours and buttons.
  box.setStyleSheet(Skin::paneStyle() +
                    QStringLiteral("QMessageBox QPushButton { min-width: 72px; min-height: 24px; }"));
  QPalette pal = box.palette();
  pal.setColor(QPalette::Window, Skin::mainBackground());
  box.setPalette(pal);
  box.setAutoFillBackground(true);
  // A title and a close button only: a message is neither minimised nor maximised.
  box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // Wide enough that the window manager does not cut the caption: the caption at the
  // title's usual size (a little larger than the text's), the window icon and the close
  // button beside it. QMessageBox keeps no minimum width of its own; a spacer across
  // its grid holds one.
  QFont titleFont = box.font();
  titleFont.setBold(true);
  titleFont.setPixelSize(qMax(14, QFontInfo(box.font()).pixelSize() + 2));
  const int wanted = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 120;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

Dialogs::Answer QtDialogs::message(QWidget* owner, const QString& text, const QString& caption, Icon icon,
                                   Buttons buttons) {
  QMessageBox box(ownerOr(owner));
  box.setWindowTitle(caption);
  // Boxes carry the service's replies and file contents: never read as markup. No
  // message of the program is written as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  switch (icon) {
    case Icon::None:
      box.setIcon(QMessageBox::NoIcon);
      break;
    case Icon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case Icon::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case Icon::Critical:
      box.setIcon(QMessageBox::Critical);
      break;
    case Icon::Question:
      box.setIcon(QMessageBox::Question);
      break;
  }
  switch (buttons) {
    case Buttons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case Buttons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
      break;
    case Buttons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
      box.button(QMessageBox::No)->setText(QStringLiteral("否"));
      break;
    case Buttons::AppendReplaceCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      box.button(QMessageBox::Yes)->setText(QStringLiteral("追加"));
      box.button(QMessageBox::No)->setText(QStringLiteral("替换"));
      box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
      box.setDefaultButton(QMessageBox::Yes);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
  }
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setText(QStringLiteral("确定"));
  box.setObjectName(QStringLiteral("messageBox"));
  DressMessageBox(box);
  switch (box.exec()) {
    case QMessageBox::Ok:
      return Answer::Ok;
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    default:
      return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
  }
}

QString QtDialogs::openFileName(QWidget* owner, const QString& caption, const QString& dir, const QString& filter) {
  return QFileDialog::getOpenFileName(ownerOr(owner), caption, dir, filter);
}

QString QtDialogs::saveFileName(QWidget* owner, const QString& caption, const QString& dir, const QString& filter,
                                const QString& defaultSuffix) {
  QFileDialog dialog(ownerOr(owner), caption, dir, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!defaultSuffix.isEmpty()) dialog.setDefaultSuffix(defaultSuffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}
