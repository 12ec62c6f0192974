#pragma once
// The sign-up dialog ("注册账号"): collects the login and contact data of a
// new account, checks them and sends them to the sign-up page. On success the
// new account and password go into the login window's boxes.
// Partners: Unit11.cpp; account/SignUp; tests/gui/tst_account_windows.cpp.
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

struct SignUpOutcome;
struct WindowContext;

class TForm11 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm11(WindowContext& ctx, QWidget* parent = nullptr);

 Q_SIGNALS:
  // A new account was registered: the login boxes take it.
  void registered(const QString& account, const QString& password);

 public:
  QGroupBox* GroupBox1 = nullptr;  // 基本信息
  QGroupBox* GroupBox2 = nullptr;  // 联系信息
  QLineEdit* auid = nullptr;
  QLineEdit* apwd = nullptr;
  QLineEdit* arpwd = nullptr;
  QLineEdit* coname = nullptr;
  QLineEdit* linkman = nullptr;
  QLineEdit* mob = nullptr;
  QLineEdit* tel = nullptr;
  QLineEdit* email = nullptr;
  QLineEdit* addr = nullptr;
  QLabel* agentcode = nullptr;            // hidden: the Session's agent code
  QPushButton* LbSpeedButton1 = nullptr;  // sign up
  QPushButton* LbSpeedButton2 = nullptr;  // close
  QLabel* status = nullptr;               // "正在注册…" while the sign-up page is asked

 public Q_SLOTS:
  void LbSpeedButton1Click();
  void LbSpeedButton2Click();

 protected:
  // The key filter of the mobile box: digits and backspace only.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* addRow(QGroupBox* group, int y, const QString& name, const QString& label, int maxLength,
                    const QString& note, bool masked = false);
  void showOutcome(const SignUpOutcome& out);

  WindowContext& ctx_;
};
