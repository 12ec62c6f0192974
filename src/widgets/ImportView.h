#pragma once
// The import view: a sheet's first rows as a table, and what the user chooses before its
// rows are taken — whether the first row is a header, which column holds the numbers, the
// encoding of a text sheet and, for the address book, the columns of 姓名 / 其它联系方式 /
// 备注. Every change walks the whole file again off the UI thread (data/SheetImport) and
// shows the summary ("将导入 4,980 行；23 行号码无效，12 行重复") and each rejected row with
// its reason; the rejected rows can be saved as a sheet. run() walks it once more with the
// caller's step for each row taken, with a progress bar and a cancel button.
// Used by the number import dialog (contacts/Unit9) and the personal SMS mode
// (sms/PersonalPanel); tests/gui/tst_number_import.cpp, tests/unit/tst_sheet_import.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

#include "data/SheetImport.h"

class QThread;

class ImportView : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { Numbers, AddressBook };
  ImportView(Kind kind, NumberRule rule, QWidget* parent = nullptr);
  ~ImportView() override;

  // What the rows are for: the address-book columns show for Kind::AddressBook only.
  void setKind(Kind kind, NumberRule rule);
  // Reads the first rows of `path`, makes the guesses and walks the file.
  void setFile(const QString& path);
  QString file() const { return path_; }
  // Numbers already where the rows go (counted as repeated).
  void setExisting(const QSet<QString>& numbers) { existing_ = numbers; }
  const QSet<QString>& existing() const { return existing_; }
  // The numbers already there became known later (read from a server): the file is walked
  // again with them, unless an import is under way (it keeps the numbers it started with).
  void refreshExisting(const QSet<QString>& numbers);

  ImportPlan plan() const;
  // The header texts of the columns (the letter of a column without one: "A", "B"...).
  QStringList columnNames() const;
  // Address book: the chosen columns (-1: none).
  int nameColumn() const { return nameBox->currentIndex() - 1; }
  int otherColumn() const { return otherBox->currentIndex() - 1; }
  int memoColumn() const { return memoBox->currentIndex() - 1; }

  bool hasSample() const { return sample_.ok; }
  // The last walk without a step: what an import would take. Valid once analysed() came.
  const SheetAnalysis& analysis() const { return analysis_; }
  bool busy() const { return worker_ != nullptr; }

  // The import itself: walks the plan's file (WalkSheet) taking the rows, on a worker; it
  // may write to the database, never touch a widget, and leaves nothing behind when the
  // walk is cancelled or fails.
  using Job =
      std::function<SheetAnalysis(const ImportPlan& plan, const QSet<QString>& existing,
                                  const std::function<void(qint64 rows)>& progress, const std::atomic<bool>* cancel)>;
  // Runs `job` with a progress bar and 取消; `done` runs on the UI thread with the result
  // (cancelled when the user pressed 取消).
  void run(Job job, std::function<void(const SheetAnalysis&)> done);
  // Presses 取消 of the walk under way.
  void cancel();

  QLabel* fileError = nullptr;
  QTableWidget* table = nullptr;
  QCheckBox* headerBox = nullptr;        // "第一行是标题"
  QComboBox* numberColumnBox = nullptr;  // "号码列"
  QComboBox* encodingBox = nullptr;      // 自动 / UTF-8 / GBK (text sheets)
  QWidget* mappingRow = nullptr;         // the address-book columns
  QComboBox* nameBox = nullptr;          // 姓名
  QComboBox* otherBox = nullptr;         // 其它联系方式
  QComboBox* memoBox = nullptr;          // 备注
  QLabel* summary = nullptr;
  QPlainTextEdit* rejectedList = nullptr;
  QPushButton* saveRejected = nullptr;
  QProgressBar* progress = nullptr;
  QPushButton* cancelButton = nullptr;

 Q_SIGNALS:
  // A walk without a step ended (its result in analysis()).
  void analysed();

 private:
  void readSample();
  void showSample();
  void choicesChanged();
  void analyse();
  void startWalk(Job job, std::function<void(const SheetAnalysis&)> done);
  void walkEnded(quint64 walk, const SheetAnalysis& a, std::function<void(const SheetAnalysis&)> done);
  void showAnalysis();
  void saveRejectedClick();
  void setChoosing(bool on);

  Kind kind_;
  NumberRule rule_;
  QString path_;
  QSet<QString> existing_;
  SheetSample sample_;
  SheetAnalysis analysis_;
  QThread* worker_ = nullptr;
  quint64 walk_ = 0;        // the walk under way; the end of an older one is dropped
  bool importing_ = false;  // the walk under way is run()'s
  std::shared_ptr<std::atomic<bool>> cancel_;
  bool pendingAnalysis_ = false;  // choices changed while a walk ran
  bool filling_ = false;          // the boxes are being filled: no walk per change
};
