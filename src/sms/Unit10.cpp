/*
 * Shows the add-phrase dialog and stores one phrase per click of "添加", either in the team's store
 * on a worker or locally through Phrases::add. startAdding must run first: it sets the account and
 * category that btaddClick stores into, clears the box and shows the dialog. After each stored
 * phrase the box is emptied, focus returns to it and phraseAdded is emitted, so the dialog stays
 * open for the next phrase.
 */
#include "sms/Unit10.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "data/Database.h"
#include "data/TeamLink.h"
#include "data/TeamTree.h"
#include "platform/Dialogs.h"
#include "sms/Phrases.h"
#include "widgets/Background.h"

TForm10::TForm10(WindowContext& ctx, QWidget* parent)
    : SkinDialog(QStringLiteral("TForm10"), QStringLiteral("添加短语"), QSize(440, 300), parent), ctx_(ctx) {
  setWindowModality(Qt::ApplicationModal);
  DBMemo1 = new QPlainTextEdit(this);
  DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
  btadd = Skin::toolButton(this, QStringLiteral("btadd"), QStringLiteral("&A添加"));
  btclose = Skin::toolButton(this, QStringLiteral("btclose"), QStringLiteral("&C关闭"));
  btadd->setFixedWidth(80);
  btclose->setFixedWidth(80);
  connect(btadd, &QPushButton::clicked, this, &TForm10::btaddClick);
  // Closing drops the phrase not stored yet.
  connect(btclose, &QPushButton::clicked, this, &QDialog::reject);

  status = new QLabel(this);
  status->setObjectName(QStringLiteral("status"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(status);
  buttons->addStretch(1);
  buttons->addWidget(btadd);
  buttons->addWidget(btclose);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(12, SkinPane::kHeadingHeight + 6, 12, 12);
  col->addWidget(new QLabel(QStringLiteral("添加新短语"), this));
  col->addWidget(DBMemo1, 1);
  col->addLayout(buttons);
}

void TForm10::startAdding(const QString& account, int tid) {
  account_ = account;
  tid_ = tid;
  DBMemo1->clear();
  show();
  raise();
  activateWindow();
  DBMemo1->setFocus();
}

void TForm10::btaddClick() {
  // Team mode is looked up again on every click, from the conn1 database and the account set by
  // startAdding.
  const TeamTree team(Database::conn1(), account_, TeamTree::Kind::Phrases);
  if (team.active()) {
    const QString text = DBMemo1->toPlainText();
    // In team mode the empty and length checks run here, before the worker, so a refused text
    // never reaches the team store.
    if (text.isEmpty()) {
      Dialogs::instance().plain(Phrases::kEmptyText);
      return;
    }
    if (text.size() > Phrases::kMaxChars) {
      Dialogs::instance().plain(Phrases::kTooLong);
      return;
    }
    TeamTree::Row row;
    row.group = tid_;
    row.fields = QStringList{text};
    // The worker lambda captures team and row by value, so it does not read the dialog's fields;
    // only the result handler touches the box.
    RunInBackground(
        this, BusySign{{btadd, DBMemo1}, status, QStringLiteral("正在保存到团队…")},
        [team, row] { return team.addRow(row); },
        [this](const TeamTree::Outcome& out) {
          if (!out.ok) {
            // The text stays in the box for another try.
            Dialogs::instance().error(out.unreachable ? TeamLink::unreachableText(out.error) : out.error);
            return;
          }
          DBMemo1->clear();
          DBMemo1->setFocus();
          Q_EMIT phraseAdded();
        });
    return;
  }
  // Outside team mode Phrases::add checks and stores in one call. On Empty or Failed the text
  // stays in the box and phraseAdded is not emitted.
  switch (Phrases::add(Database::conn1(), account_, tid_, DBMemo1->toPlainText())) {
    case Phrases::AddOutcome::Empty:
      Dialogs::instance().plain(Phrases::kEmptyText);
      return;
    case Phrases::AddOutcome::Failed:
      Dialogs::instance().plain(Phrases::kTooLong);
      return;
    case Phrases::AddOutcome::Stored:
      break;
  }
  // The next phrase starts at once, in the same category.
  DBMemo1->clear();
  DBMemo1->setFocus();
  Q_EMIT phraseAdded();
}
