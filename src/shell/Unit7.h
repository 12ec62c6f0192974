#pragma once
// The maintenance pane ("系统维护"): the program's version, the password
// change, the balance query, the backup of the local database and the online
// update, the restore of a backup, and the team database's settings ("团队数据库"),
// chosen from the tree on the left.
// Partners: Unit7.cpp; account/Maintenance, account/UpdateCheck, data/DatabaseMaintenance,
// data/TeamSetup, data/TeamUpload; tests/gui/tst_account_windows.cpp, tests/gui/tst_team_page.cpp.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "widgets/Skin.h"

struct PasswordChangeOutcome;
struct WindowContext;

class TForm7 : public SkinPane {
  Q_OBJECT
 public:
  explicit TForm7(WindowContext& ctx, QWidget* parent = nullptr);

  QGroupBox* GroupBox1 = nullptr;  // 组别
  QTreeWidget* tv1 = nullptr;
  QLabel* Label1 = nullptr;        // 当前版本号：
  QGroupBox* GroupBox2 = nullptr;  // 修改密码
  QLabel* loginuser = nullptr;
  QLineEdit* oldpwd = nullptr;
  QLineEdit* newpwd = nullptr;
  QLineEdit* newpwd2 = nullptr;           // the new password again
  QPushButton* LbSpeedButton1 = nullptr;  // 修改密码
  QLabel* status = nullptr;               // what runs at the service: balance query, password change

  // "团队数据库": shown instead of the password change when its tree entry is chosen.
  QGroupBox* GroupBox3 = nullptr;
  QCheckBox* teamEnabled = nullptr;  // 启用团队模式
  QLineEdit* teamHost = nullptr;
  QLineEdit* teamPort = nullptr;
  QLineEdit* teamDatabase = nullptr;
  QLineEdit* teamUser = nullptr;
  QLineEdit* teamPassword = nullptr;
  QLineEdit* teamCaFile = nullptr;
  QPushButton* teamCaBrowse = nullptr;
  QLineEdit* teamDesk = nullptr;  // 本机名称
  QPushButton* teamTest = nullptr;
  QPushButton* teamSave = nullptr;
  QPushButton* teamUpload = nullptr;  // 上传到团队数据库
  QLabel* teamResult = nullptr;       // the outcome of a test, a save or an upload

 public Q_SLOTS:
  // The entry newly selected in the tree.
  void tv1Change(QTreeWidgetItem* current);
  // "修改密码".
  void LbSpeedButton1Click();
  // The team database page: "测试连接", "保存", the certificate's "…".
  void teamTestClick();
  void teamSaveClick();
  void teamCaBrowseClick();
  // "上传到团队数据库": this desk's address book, phrases and opt-out list merged into the
  // team database of the logged-in account, off the UI thread, with the report.
  void teamUploadClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormShow();
  void backup();
  // "恢复备份": a chosen backup takes the place of the database in use, after a question.
  void restore();
  // The balance query and the password change ask the service off the UI thread.
  void balanceQuery();
  void showPasswordChange(const PasswordChangeOutcome& out);
  void buildTeamPage(int top);
  void showTeamPage(bool on);
  void loadTeamFields();
  QList<QWidget*> teamControls() const;
  void showTeamResult(bool ok, const QString& text);

  WindowContext& ctx_;
};
