#pragma once
// The number import dialog ("导入号码"): rows of a sheet become contacts of the address
// book ("form4"), recipients of the SMS pane ("form3") or called numbers of the voice
// pane ("form12"); the mode is set by the caller in `actionpg` before showing it. The file
// is shown in the import view (widgets/ImportView): the header row, the number column,
// the encoding and the address-book columns are chosen there, with the summary and the
// rejected rows before anything is taken; the address-book mode names the group the
// contacts go into. In team mode the address book's rows go into the pane's team group on
// the team server (NumberImport's ImportTeamContactRows), the team's numbers read on a
// worker for the repeated-number rule; tests/gui/tst_team_panes.cpp.
// Partners: Unit9.cpp; NumberImport (what each mode does), data/SheetImport;
// tests/gui/tst_number_import.cpp.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "widgets/ImportView.h"
#include "widgets/Skin.h"

class TeamTree;
struct WindowContext;

class TForm9 : public SkinDialog {
  Q_OBJECT
 public:
  explicit TForm9(WindowContext& ctx, QWidget* parent = nullptr);
  // The path box loses the focus while the window goes: nothing of it is read then.
  ~TForm9() override;

  // Sets the mode and shows the dialog modally.
  int openIn(const QString& mode);

  QLabel* Label1 = nullptr;
  QLabel* groupLabel = nullptr;  // address book: "导入到分组：…"
  ImportView* importView = nullptr;
  QLineEdit* Edit1 = nullptr;  // the file path, kept between openings
  QPushButton* btsch = nullptr;
  QPushButton* LbSpeedButton1 = nullptr;  // import, address-book mode
  QPushButton* LbSpeedButton2 = nullptr;  // import, SMS mode
  QPushButton* LbSpeedButton4 = nullptr;  // import, voice mode
  QPushButton* LbSpeedButton3 = nullptr;  // close
  QLineEdit* actionpg = nullptr;          // hidden: the mode

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildFileRow();
  void modeChanged();
  void btschClick();
  void importClick();
  void readTeamNumbers();

  WindowContext& ctx_;
  QString shownMode_;
  std::unique_ptr<TeamTree> team_;  // address book in team mode
  QString groupText_;               // the group the contacts go into, as said
  bool teamNumbersRead_ = false;    // the import view holds the team's numbers
};
