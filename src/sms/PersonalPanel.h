#pragma once
// The personal mode of the send-SMS pane ("个性短信"): recipients from a sheet (opened
// through the import view) or from the address book, a text with fields taken from their
// columns ("尊敬的{姓名}…"), a preview that walks the recipients one by one with the final
// text, its characters and messages, the rows with an empty field flagged, and the cost of
// the whole task counted row by row. Laid over the pane's controls while it is on; the
// pane's own send road sends it (TForm3::sendPersonal, in Unit3Personal.cpp).
// Partners: PersonalCompose (the rules), widgets/ImportView; tests/e2e/tst_e2e_personal_road.cpp,
// tests/unit/tst_personal_send.cpp.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

#include "sms/PersonalCompose.h"

class ImportView;
class QLineEdit;
struct WindowContext;

// The sheet of a personal send, chosen in the import view.
class PersonalSheetDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PersonalSheetDialog(QWidget* parent = nullptr);

  QLineEdit* path = nullptr;
  QPushButton* browse = nullptr;
  ImportView* view = nullptr;
  QPushButton* use = nullptr;  // "使用这些行"
  QPushButton* close = nullptr;

 Q_SIGNALS:
  // The rows taken, with the names of the columns.
  void chosen(const QStringList& columns, const std::vector<PersonalRecipient>& recipients, const QString& source);

 private:
  void useClick();
};

class PersonalPanel : public QWidget {
  Q_OBJECT
 public:
  // `send` gets the groups of final texts when the user sends and everything checks out.
  PersonalPanel(WindowContext& ctx, QWidget* pane, std::function<void(std::vector<TextGroup>)> send);

  // Recipients from elsewhere (the sheet dialog, the address book, a test).
  void setRecipients(const QStringList& columns, const std::vector<PersonalRecipient>& recipients,
                     const QString& source);
  // The text, as when typed.
  void setText(const QString& text);
  const PersonalPlan& plan() const { return plan_; }
  // Works the plan out now (a change waits a moment otherwise).
  void replan();
  // Shows recipient `index` (0-based) in the preview.
  void showRecipient(int index);

  QPushButton* openSheet = nullptr;     // "打开表格…"
  QPushButton* fromContacts = nullptr;  // "通讯录联系人"
  QLabel* source = nullptr;
  QListWidget* fields = nullptr;  // double click inserts the field
  QPlainTextEdit* text = nullptr;
  QLabel* fieldError = nullptr;      // fields no column has
  QComboBox* emptyChoice = nullptr;  // 停止 / 发送空字段 / 跳过该行
  QPushButton* previous = nullptr;
  QPushButton* next = nullptr;
  QLabel* previewHead = nullptr;  // "第 3/4,980 个：13800000001"
  QPlainTextEdit* previewText = nullptr;
  QLabel* previewCount = nullptr;  // "68 个字符，1 条" (+ the empty field flag)
  QLabel* costLine = nullptr;
  QPushButton* sendButton = nullptr;  // "发送个性短信"
  QPushButton* backButton = nullptr;  // "返回普通短信"
  PersonalSheetDialog* sheetDialog = nullptr;

 Q_SIGNALS:
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void openSheetClick();
  void fromContactsClick();
  void sendClick();
  void showCost();
  EmptyFieldChoice choice() const;

  WindowContext& ctx_;
  std::function<void(std::vector<TextGroup>)> send_;
  QStringList columns_;
  std::vector<PersonalRecipient> recipients_;
  PersonalPlan plan_;
  int shown_ = 0;
  QTimer replanTimer_;
};
