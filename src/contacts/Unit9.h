#pragma once
// The number import dialog ("导入号码"): rows of a sheet become contacts of the address
// book ("form4"), recipients of the SMS pane ("form3") or called numbers of the voice
// pane ("form12"); the mode is set by the caller in `actionpg` before showing it.
// Partners: Unit9.cpp; NumberImport (what each mode does), data/SheetReader;
// tests/gui/tst_number_import.cpp.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "widgets/Skin.h"

struct WindowContext;

class TForm9 : public SkinDialog {
  Q_OBJECT
 public:
  explicit TForm9(WindowContext& ctx, QWidget* parent = nullptr);

  // Sets the mode and shows the dialog modally.
  int openIn(const QString& mode);

  SkinPicture* Image1 = nullptr;  // an example sheet
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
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
  void buildExample();
  void buildFileRow();
  void btschClick();
  void importClick();

  WindowContext& ctx_;
};
