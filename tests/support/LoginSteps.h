#pragma once
// The steps a user takes in the login window: show it, type the account and the password,
// click the login button. The caller waits for what the login leads to.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

// Returns false when the window never showed or lacks one of its controls.
[[nodiscard]] inline bool LogInThroughWindow(QWidget* login, const QString& uid, const QString& pwd) {
  login->show();
  if (!QTest::qWaitForWindowExposed(login)) return false;
  auto* uidBox = login->findChild<QLineEdit*>(QStringLiteral("uid"));
  auto* pwdBox = login->findChild<QLineEdit*>(QStringLiteral("pwd"));
  auto* button = login->findChild<QPushButton*>(QStringLiteral("LbSpeedButton2"));
  if (!uidBox || !pwdBox || !button) return false;
  QTest::keyClicks(uidBox, uid);
  QTest::keyClicks(pwdBox, pwd);
  QTest::mouseClick(button, Qt::LeftButton);
  return true;
}
