#pragma once
// The add-phrase dialog ("添加短语") of the phrase pane: one new phrase at a time, stored
// in the pane's current category; it stays open after each phrase so that several can
// be added in a row.
// In team mode the phrase goes to the team's store, on a worker, the buttons disabled meanwhile.
// Partners: Unit10.cpp; Unit5 (phrase pane), Phrases, data/TeamTree; tests/gui/tst_phrases_pane.cpp,
// tests/gui/tst_team_panes.cpp.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "widgets/Skin.h"

struct WindowContext;

class TForm10 : public SkinDialog {
  Q_OBJECT
 public:
  explicit TForm10(WindowContext& ctx, QWidget* parent = nullptr);

  // Starts a new phrase of `account` in category `tid` and shows the dialog (modal,
  // without a nested event loop).
  void startAdding(const QString& account, int tid);
  int pendingCategory() const { return tid_; }

  QPlainTextEdit* DBMemo1 = nullptr;  // the new phrase's text
  QPushButton* btadd = nullptr;       // "&A添加"
  QPushButton* btclose = nullptr;     // "&C关闭"
  QLabel* status = nullptr;           // what runs meanwhile (team mode)

 Q_SIGNALS:
  // A phrase was stored.
  void phraseAdded();

 public Q_SLOTS:
  void btaddClick();

 private:
  WindowContext& ctx_;
  QString account_;
  int tid_ = 0;
};
