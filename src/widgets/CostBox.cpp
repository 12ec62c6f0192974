/*
 * Builds the cost line and the confirm-before-send row on a send pane, and keeps each box's check
 * box and threshold in step with one stored setting. The constructor loads the setting before
 * connecting the controls, and edits then go to save(). save() writes through Config and makes
 * every other registered box load() again. load() blocks the controls' signals, so reloading never
 * saves back. setPreview() and setNote() both rebuild the line from the last preview text and the
 * note, so they may be called in either order.
 */
#include "widgets/CostBox.h"

#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QSignalBlocker>

#include <algorithm>
#include <vector>

#include "platform/Dialogs.h"
#include "settings/Config.h"

namespace {

// Every live box, so that a change of the shared setting shows everywhere.
std::vector<CostBox*>& boxes() {
  // Boxes add themselves in the constructor and remove themselves in the destructor, so save()
  // only reaches boxes that still exist.
  static std::vector<CostBox*> all;
  return all;
}

}  // namespace

CostBox::CostBox(QWidget* pane) : QObject(pane), pane_(pane) {
  costLine = new QLabel(pane);
  costLine->setObjectName(QStringLiteral("costLine"));
  confirmRow = new QWidget(pane);
  confirmRow->setObjectName(QStringLiteral("confirmRow"));
  confirmCost = new QCheckBox(CostPreview::confirmationCaption(), confirmRow);
  confirmCost->setObjectName(QStringLiteral("confirmCost"));
  confirmCost->setToolTip(QStringLiteral("费用达到右边的金额时，发送前先确认"));
  confirmLimit = new QLineEdit(confirmRow);
  confirmLimit->setObjectName(QStringLiteral("confirmLimit"));
  // Accepts 0 to 1e9 with at most two decimals; QLineEdit emits editingFinished, which save()
  // listens to, only when the validator accepts the text.
  confirmLimit->setValidator(new QDoubleValidator(0, 1e9, 2, confirmLimit));
  confirmLimit->setFixedWidth(60);
  confirmLimit->setAlignment(Qt::AlignRight);
  auto* row = new QHBoxLayout(confirmRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(3);
  row->addWidget(confirmCost);
  row->addWidget(new QLabel(QStringLiteral("费用达"), confirmRow));
  row->addWidget(confirmLimit);
  row->addWidget(new QLabel(QStringLiteral("元时"), confirmRow));
  // Runs before the connections below, so filling the controls from the setting does not write it
  // back.
  load();
  connect(confirmCost, &QCheckBox::toggled, this, &CostBox::save);
  connect(confirmLimit, &QLineEdit::editingFinished, this, &CostBox::save);
  boxes().push_back(this);
  // An empty preview gives the line its first text and colour and fills line_ before any note is
  // added.
  setPreview(CostPreview());
}

CostBox::~CostBox() {
  auto& all = boxes();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void CostBox::setPreview(const CostPreview& preview) {
  line_ = preview.line();
  // line_ is kept so setNote() can rebuild the same text: with line "X" and note "Y" the label
  // shows "X（Y）".
  costLine->setText(note_.isEmpty() ? line_ : line_ + QStringLiteral("（%1）").arg(note_));
  costLine->setStyleSheet(preview.overdrawn() ? QStringLiteral("color: rgb(200, 30, 30);")
                                              : QStringLiteral("color: rgb(20, 60, 110);"));
}

void CostBox::setNote(const QString& note) {
  note_ = note;
  costLine->setToolTip(note);
  costLine->setText(note_.isEmpty() ? line_ : line_ + QStringLiteral("（%1）").arg(note_));
}

void CostBox::showCounting() {
  costLine->setText(QStringLiteral("正在统计号码…"));
}

bool CostBox::confirm(const CostPreview& preview) {
  // An unticked box, or a cost that does not reach the typed threshold, lets the task go without
  // asking; otherwise only an Ok answer returns true.
  if (!confirmCost->isChecked() || !preview.reaches(confirmLimit->text())) return true;
  return Dialogs::instance().message(pane_, preview.confirmationText(), CostPreview::confirmationCaption(),
                                     Dialogs::Icon::Question, Dialogs::Buttons::OkCancel) == Dialogs::Answer::Ok;
}

void CostBox::save() {
  // A failed write is reported, but the other boxes still reload and show what the stored setting
  // now holds.
  Config config;
  if (!config.setConfirmBeforeSend(confirmCost->isChecked(), confirmLimit->text()))
    Dialogs::instance().error(config.lastError());
  // This box is skipped because its controls already hold what was saved.
  for (CostBox* other : boxes())
    if (other != this) other->load();
}

void CostBox::load() {
  const Config config;
  // Without the blockers, setChecked would emit toggled and call save(), and every box would write
  // and reload the others in turn.
  const QSignalBlocker quietBox(confirmCost);
  const QSignalBlocker quietLimit(confirmLimit);
  confirmCost->setChecked(config.confirmBeforeSend());
  confirmLimit->setText(config.confirmThreshold());
}
