/*
 * Imports numbers from a sheet file into one of three targets, chosen by the mode text in a hidden
 * line edit: the address book, the SMS pane's number box or the voice pane's number box. openIn
 * writes the mode and runs the dialog, and every showEvent then calls modeChanged. modeChanged
 * shows the one matching import button, sets the import view's kind and number rule, and gives the
 * view the numbers already present so that repeats can be rejected; in team mode the team's
 * numbers are fetched in the background and handed to the view later. importClick disables the
 * buttons and starts the view's run with a function for the mode; a shared finish step enables
 * them again, reports the outcome and applies it before accepting the dialog.
 */
#include "contacts/Unit9.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include "account/Session.h"
#include "contacts/NumberImport.h"
#include "data/Database.h"
#include "data/NumberList.h"
#include "data/RecordsExport.h"
#include "data/TeamLink.h"
#include "data/TeamTree.h"
#include "platform/Dialogs.h"
#include "widgets/Background.h"
#include "widgets/Navigator.h"
#include "widgets/WindowContext.h"

TForm9::TForm9(WindowContext& ctx, QWidget* parent)
    : SkinDialog(QStringLiteral("TForm9"), QStringLiteral("导入号码"), QSize(760, 560), parent), ctx_(ctx) {
  setModal(true);
  setStyleSheet(Skin::paneStyle());
  // The mode lives as text in this hidden edit; openIn writes it and modeChanged reads it on every
  // show.
  actionpg = new QLineEdit(this);
  actionpg->setObjectName(QStringLiteral("actionpg"));
  actionpg->hide();
  buildFileRow();
}

TForm9::~TForm9() {
  // Only Edit1's connections to this dialog are cut, so the editingFinished lambda can no longer
  // run against a half-destroyed dialog.
  if (Edit1) Edit1->disconnect(this);
}

void TForm9::buildFileRow() {
  auto* group = new QGroupBox(QStringLiteral("导入号码"), this);
  Label1 = new QLabel(QStringLiteral("请选择文件位置"), group);
  Label1->setObjectName(QStringLiteral("Label1"));
  Edit1 = new QLineEdit(group);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  btsch = new QPushButton(QStringLiteral("浏览文件"), group);
  btsch->setObjectName(QStringLiteral("btsch"));
  btsch->setFixedWidth(82);
  connect(btsch, &QPushButton::clicked, this, &TForm9::btschClick);
  // A path typed into the box is read when the user leaves it.
  connect(Edit1, &QLineEdit::editingFinished, this, [this] {
    // Comparing with the view's current file keeps the same path from being read twice, once here
    // and again in importClick.
    if (Edit1->text() != importView->file()) importView->setFile(Edit1->text());
  });
  auto* fileRow = new QHBoxLayout(group);
  fileRow->setContentsMargins(10, 18, 10, 8);
  fileRow->addWidget(Label1);
  fileRow->addWidget(Edit1, 1);
  fileRow->addWidget(btsch);

  // The kind and rule given here are placeholders: modeChanged replaces them on each show.
  importView = new ImportView(ImportView::Kind::Numbers, NumberRule::Mobile, this);
  groupLabel = new QLabel(this);
  groupLabel->setObjectName(QStringLiteral("groupLabel"));
  groupLabel->setStyleSheet(QStringLiteral("color: rgb(0, 70, 150);"));
  groupLabel->setWordWrap(true);  // a team server's long answer stays within the dialog

  LbSpeedButton1 = new QPushButton(QStringLiteral("导入数据"), this);
  LbSpeedButton1->setObjectName(QStringLiteral("LbSpeedButton1"));
  LbSpeedButton2 = new QPushButton(QStringLiteral("导入数据"), this);
  LbSpeedButton2->setObjectName(QStringLiteral("LbSpeedButton2"));
  LbSpeedButton4 = new QPushButton(QStringLiteral("导入数据"), this);
  LbSpeedButton4->setObjectName(QStringLiteral("LbSpeedButton4"));
  LbSpeedButton3 = new QPushButton(QStringLiteral("关闭"), this);
  LbSpeedButton3->setObjectName(QStringLiteral("LbSpeedButton3"));
  connect(LbSpeedButton3, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(groupLabel, 1);
  for (QPushButton* b : {LbSpeedButton1, LbSpeedButton2, LbSpeedButton4}) {
    b->setProperty("accent", true);
    b->setFixedSize(92, 30);
    // All three import buttons share one slot, and importClick takes the mode from actionpg, not
    // from which button was clicked.
    connect(b, &QPushButton::clicked, this, &TForm9::importClick);
    buttons->addWidget(b);
  }
  LbSpeedButton3->setFixedSize(92, 30);
  buttons->addWidget(LbSpeedButton3);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 36, 10, 10);
  layout->setSpacing(6);
  layout->addWidget(group);
  layout->addWidget(importView, 1);
  layout->addLayout(buttons);
  // No import of a file whose reading failed (the view says why); without a file the
  // button says what is missing.
  connect(importView, &ImportView::analysed, this, [this] {
    // With no sample loaded the buttons stay enabled, so a click still reaches importClick and its
    // missing-path warning; with a sample, a failed analysis disables them.
    for (QPushButton* b : {LbSpeedButton1, LbSpeedButton2, LbSpeedButton4})
      b->setEnabled(!importView->hasSample() || importView->analysis().ok);
  });
}

int TForm9::openIn(const QString& mode) {
  actionpg->setText(mode);
  // Returns Accepted only after a successful import, because finish calls accept(); the close
  // button rejects.
  return exec();
}

void TForm9::showEvent(QShowEvent* event) {
  SkinDialog::showEvent(event);
  modeChanged();
}

void TForm9::modeChanged() {
  const ImportMode mode = ImportModeOf(actionpg->text());
  LbSpeedButton1->setVisible(mode == ImportMode::AddressBook);
  LbSpeedButton2->setVisible(mode == ImportMode::Sms);
  LbSpeedButton4->setVisible(mode == ImportMode::Voice);
  // Only the address book uses the AddressBook kind; the SMS mode checks numbers as Mobile, while
  // the voice and address-book modes check them as Phone.
  importView->setKind(mode == ImportMode::AddressBook ? ImportView::Kind::AddressBook : ImportView::Kind::Numbers,
                      mode == ImportMode::Sms ? NumberRule::Mobile : NumberRule::Phone);
  QSet<QString> existing;
  // Cleared on every show, so a team tree or team numbers from an earlier opening never carry over
  // into this mode.
  team_.reset();
  teamNumbersRead_ = false;
  if (mode == ImportMode::AddressBook) {
    team_ = std::make_unique<TeamTree>(Database::conn1(), ctx_.session.account(), TeamTree::Kind::Contacts);
    // An inactive team tree is dropped, and the address book falls back to the account's own
    // contacts and local group caption.
    if (!team_->active()) team_.reset();
    const int group = ctx_.navigator.contactGroup();
    QString caption = QStringLiteral("我的目录");
    if (team_) {
      caption = ctx_.navigator.contactGroupCaption();
      groupText_ = QStringLiteral("导入到团队分组：%1").arg(caption);
    } else {
      existing = ContactNumbers(Database::conn1(), ctx_.session.account());
      // Group 0, or an ID with no row, keeps the caption "我的目录"; the callback returns false to
      // stop after the first row.
      if (group > 0)
        Database::conn1().forEachRow(QStringLiteral("SELECT Caption FROM tel WHERE ID = ?"), {group},
                                     [&caption](const QVariantList& row) {
                                       caption = row.value(0).toString();
                                       return false;
                                     });
      groupText_ = QStringLiteral("导入到分组：%1").arg(caption);
    }
    groupLabel->setText(groupText_);
  } else {
    const PaneId pane = mode == ImportMode::Sms ? PaneId::Sms : PaneId::Voice;
    // Pane numbers go through CleanNumber so they compare equal to the cleaned numbers the view
    // reads from the file.
    for (const QString& n : NumberList::lines(ctx_.navigator.numbersText(pane))) existing.insert(CleanNumber(n));
    groupLabel->setText(mode == ImportMode::Sms ? QStringLiteral("导入到发送短信的号码框")
                                                : QStringLiteral("导入到语音的号码框"));
  }
  importView->setExisting(existing);
  // The file of the last opening is shown again, with what is there now.
  if (!Edit1->text().isEmpty() || shownMode_ != actionpg->text()) importView->setFile(Edit1->text());
  shownMode_ = actionpg->text();
  // Started after setFile, so the refreshed numbers apply to the file now shown.
  if (team_) readTeamNumbers();
}

void TForm9::readTeamNumbers() {
  // The file is walked again with the team's numbers once they come; an import started
  // before (or without) them reads them itself.
  const TeamTree tree = *team_;
  RunInBackground(
      this, BusySign{{}, groupLabel, QStringLiteral("正在读取团队名片夹的号码…")},
      [tree] { return tree.contactNumbers(); },
      [this](const TeamTree::Outcome& out) {
        // A reply arriving after team_ was reset (the dialog was shown in another mode) is
        // dropped.
        if (!team_) return;
        if (!out.ok) {
          // On failure teamNumbersRead_ stays false, so a later import passes readNumbers = true
          // and fetches the team's numbers itself.
          groupLabel->setText(groupText_ + u'\n' +
                              (out.unreachable ? TeamLink::unreachableText(out.error) : out.error.simplified()));
          return;
        }
        QSet<QString> numbers;
        numbers.reserve(out.numbers.size());
        for (const QString& n : out.numbers) numbers.insert(CleanNumber(n));
        importView->refreshExisting(numbers);
        teamNumbersRead_ = true;
      });
}

void TForm9::btschClick() {
  const QString path =
      Dialogs::instance().openFileName(this, QStringLiteral("请选择相应的Excel文件"), Edit1->text(),
                                       QStringLiteral("Excel(*.xls *.xlsx);;文本(*.csv *.txt);;所有文件(*)"));
  // An empty result means the file dialog was cancelled: the path box and the view keep what they
  // had.
  if (path.isEmpty()) return;
  Edit1->setText(path);
  importView->setFile(path);
}

void TForm9::importClick() {
  if (Edit1->text().trimmed().isEmpty()) {
    Dialogs::instance().message(nullptr, SheetMessages::kNoPath, SheetMessages::kNoPathCaption, Dialogs::Icon::Warning);
    return;
  }
  // A path typed or set without leaving the box is read now.
  if (Edit1->text() != importView->file()) importView->setFile(Edit1->text());
  const ImportMode mode = ImportModeOf(actionpg->text());
  // The close and browse buttons are disabled too, so the dialog cannot be closed and the file
  // cannot change while the run is going; finish enables them again.
  for (QPushButton* b : {LbSpeedButton1, LbSpeedButton2, LbSpeedButton4, LbSpeedButton3, btsch}) b->setEnabled(false);
  auto finish = [this](const SheetAnalysis& a, const std::function<void()>& apply) {
    for (QPushButton* b : {LbSpeedButton1, LbSpeedButton2, LbSpeedButton4, LbSpeedButton3, btsch}) b->setEnabled(true);
    if (a.cancelled) return;  // the view says so; nothing was taken
    // The order is cancelled, then zero rows accepted, then an error; only a run that passes all
    // three applies its result and closes the dialog.
    if (a.ok && a.accepted == 0) {
      Dialogs::instance().message(this, QStringLiteral("没有可导入的行：") + a.summary(), SheetMessages::kFailedCaption,
                                  Dialogs::Icon::Warning);
      return;
    }
    if (!a.ok) {
      Dialogs::instance().message(this, SheetMessages::kFailed + u'\n' + a.error, SheetMessages::kFailedCaption,
                                  Dialogs::Icon::Warning);
      return;
    }
    apply();
    QString text = ImportDoneText(a);
    // Only address-book imports name the target group in the closing message.
    if (ImportModeOf(actionpg->text()) == ImportMode::AddressBook) text += u'\n' + groupText_;
    Dialogs::instance().message(this, text, SheetMessages::kImportDoneCaption, Dialogs::Icon::Information);
    accept();
  };
  if (mode == ImportMode::AddressBook) {
    // The columns, account and group are taken at click time and captured by value, so later
    // changes in the view or navigator do not affect a run already started.
    const ContactColumns columns{importView->nameColumn(), importView->otherColumn(), importView->memoColumn()};
    const QString account = ctx_.session.account();
    const int group = ctx_.navigator.contactGroup();
    auto done = [this, finish](const SheetAnalysis& a) {
      // The reference to `a` is safe because finish calls apply synchronously while `a` is still
      // alive.
      finish(a, [this, &a] {
        if (a.accepted > 0) ctx_.navigator.contactsChanged();
      });
    };
    if (team_) {
      const TeamTree tree = *team_;
      // True while the background fetch has not delivered; the team import then reads the team's
      // numbers itself.
      const bool readNumbers = !teamNumbersRead_;
      importView->run(
          [tree, columns, group, readNumbers](const ImportPlan& plan, const QSet<QString>& existing,
                                              const std::function<void(qint64)>& progress,
                                              const std::atomic<bool>* cancel) {
            return ImportTeamContactRows(tree, plan, columns, group, existing, readNumbers, progress, cancel);
          },
          done);
      return;
    }
    importView->run(
        [columns, account, group](const ImportPlan& plan, const QSet<QString>& existing,
                                  const std::function<void(qint64)>& progress, const std::atomic<bool>* cancel) {
          return ImportContactRows(Database::conn1(), plan, columns, account, group, existing, progress, cancel);
        },
        done);
    return;
  }
  const PaneId pane = mode == ImportMode::Sms ? PaneId::Sms : PaneId::Voice;
  // The list is shared between the run function that fills it and the completion handler that
  // reads it, so it lives as long as either one.
  auto numbers = std::make_shared<QStringList>();
  importView->run(
      [numbers](const ImportPlan& plan, const QSet<QString>& existing, const std::function<void(qint64)>& progress,
                const std::atomic<bool>* cancel) {
        return CollectNumbers(plan, existing, numbers.get(), progress, cancel);
      },
      [this, finish, numbers, pane](const SheetAnalysis& a) {
        // Numbers reach the pane only after finish has passed its checks; a cancelled, empty or
        // failed run appends nothing.
        finish(a, [this, numbers, pane] { ctx_.navigator.appendNumbers(pane, *numbers); });
      });
}
