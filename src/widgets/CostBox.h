#pragma once
// The cost of a send task beside a pane's submit button, and the question before a costly
// one. The line shows a CostPreview; "发送前确认" with its threshold in yuan is one setting
// (lumex.ini [send]) shared by every send pane: a change made on one pane shows on the others.
// Used by the SMS, voice, MMS and fax panes; tests/gui/tst_compose_pane.cpp,
// tests/gui/tst_voice_pane.cpp, tests/gui/tst_mmsfax_panes.cpp.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QWidget>

#include "account/CostPreview.h"

class CostBox : public QObject {
  Q_OBJECT
 public:
  // The controls are children of `pane`, which lays them out.
  explicit CostBox(QWidget* pane);
  ~CostBox() override;

  QLabel* costLine = nullptr;         // the figures; red when the balance would go below zero
  QWidget* confirmRow = nullptr;      // the check box and the threshold with their words
  QCheckBox* confirmCost = nullptr;   // "发送前确认"
  QLineEdit* confirmLimit = nullptr;  // from this cost (yuan) on

  void setPreview(const CostPreview& preview);
  // A note after the figures (the age of the team's opt-out list); empty for none.
  void setNote(const QString& note);
  // While the numbers are still being counted.
  void showCounting();
  // Asks with the preview's figures when the setting is on and the cost reaches the
  // threshold. True when the task may go ahead.
  bool confirm(const CostPreview& preview);

 private:
  void save();
  void load();

  QWidget* pane_;
  QString line_;
  QString note_;
};
