// Sign-up (local checks, request, reply table) and the maintenance pane's
// account functions (balance query, password change, database backup),
// against the stand-in service on loopback.
#include <QFile>
#include <QJsonObject>
#include <QtTest>

#include "account/Login.h"
#include "account/Maintenance.h"
#include "account/Session.h"
#include "account/SignUp.h"
#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "service/HttpClient.h"
#include "settings/Config.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

namespace {

QStringList texts(const Notices& notices) {
  QStringList out;
  for (const Notice& n : notices) out << n.text;
  return out;
}

// Builds a form that passes every local check: the password and its repeat match, and the mobile
// has eleven digits. Each test changes only the fields it is about.
SignUpForm validForm(const QString& account) {
  SignUpForm f;
  f.auid = account;
  f.apwd = "abc2026x";
  f.arpwd = "abc2026x";
  f.coname = "宏达 科技";
  f.linkman = "王伟";
  f.mob = "13800138000";
  f.tel = "010-12345678";
  f.email = "w@example.cn";
  f.addr = "北京市 海淀区";
  f.agentcode = "LUMEX";
  return f;
}

}  // namespace

class TstAccountSignUp : public QObject {
  Q_OBJECT
 private:
  // Shared by every test function and started once in initTestCase. Its recorded requests build up
  // across calls until init clears them.
  StandinFixture standin;
  // A fresh temporary installation for each test function. init creates it and cleanup drops it.
  std::unique_ptr<TempInstall> install;

 private Q_SLOTS:
  void initTestCase() {
    // Short HTTP timeouts keep the rows that inject a network fault from waiting long.
    SetDefaultHttpTimeouts({2000, 5000});
    QVERIFY(standin.start());
  }
  void init() {
    install = std::make_unique<TempInstall>(QMap<QString, QString>{{"ServiceBaseUrl", standin.baseUrl()}});
    // Clears the requests first, so each request count below covers only the current test.
    standin.clearRequests();
    // Calls failNext for "close" with a count of zero before every test, so no test starts with a
    // close fault armed.
    standin.failNext("close", 0);
  }
  // Releases the installation so the next init builds a new one.
  void cleanup() { install.reset(); }

  // The local checks, in their order: the first failing one speaks, nothing is sent.
  void checks_data() {
    // Names the form field that the row overwrites with value.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // "" = every check passes: blanks are trimmed before the emptiness checks, so "  " counts as
    // empty.
    QTest::addColumn<QString>("message");  // "" = every check passes
    // The field that should receive focus. An empty password still sends focus to the account
    // field, because one message covers both fields.
    QTest::addColumn<QString>("focus");
    QTest::newRow("no account") << "auid"
                                << "  "
                                << "账号和密码不能为空！"
                                << "auid";
    QTest::newRow("no password") << "apwd"
                                 << ""
                                 << "账号和密码不能为空！"
                                 << "auid";
    // The password is seven characters long, so the length rule would let it pass. Only the
    // simplicity check rejects it.
    QTest::newRow("piece of the last entry") << "apwd"
                                             << "1234567"
                                             << "密码太简单！建议字母+数字。"
                                             << "apwd";
    // Rejected as too simple even though it contains a comma. The simplicity match is not stopped
    // by the comma.
    QTest::newRow("piece across a comma") << "apwd"
                                          << "6,6543"
                                          << "密码太简单！建议字母+数字。"
                                          << "apwd";
    // Too simple wins over too short.
    QTest::newRow("short and weak") << "apwd"
                                    << "123"
                                    << "密码太简单！建议字母+数字。"
                                    << "apwd";
    // Five characters with letters and digits passes the simplicity check and fails the length
    // check. Six is the shortest length accepted.
    QTest::newRow("five characters") << "apwd"
                                     << "ab1cd"
                                     << "密码建议6-12位，请重新输入！"
                                     << "apwd";
    // A repeat that differs sends focus to the repeat box, not to the password.
    QTest::newRow("repeat differs") << "arpwd"
                                    << "abc2026y"
                                    << "两次密码输入不一致，请重新输入！"
                                    << "arpwd";
    // A contact made only of blanks counts as empty after trimming.
    QTest::newRow("no contact") << "linkman"
                                << " "
                                << "联系人不能为空！"
                                << "linkman";
    // The mobile number is checked both for being empty and for its format, with a single message
    // for both.
    QTest::newRow("no mobile") << "mob"
                               << ""
                               << "手机为空或格式不对！"
                               << "mob";
    // The valid form's mobile has eleven digits. Dropping one digit is enough to fail.
    QTest::newRow("ten digits") << "mob"
                                << "1380013800"
                                << "手机为空或格式不对！"
                                << "mob";
    // The password and its repeat are compared after trimming, so blanks around the repeat still
    // match.
    QTest::newRow("blanks around the repeat") << "arpwd"
                                              << "  abc2026x "
                                              << ""
                                              << "";
    // Only apwd changes here, so the repeat no longer matches. That this message appears shows
    // that letters followed by digits pass the simplicity and length checks.
    QTest::newRow("letters then digits") << "apwd"
                                         << "asdf2026"
                                         << "两次密码输入不一致，请重新输入！"
                                         << "arpwd";
    // The company, phone, mail and address are optional: leaving all four empty raises nothing.
    QTest::newRow("no company, phone, mail, address") << "coname"
                                                      << ""
                                                      << ""
                                                      << "";
  }
  // Compares the local checks alone with the whole sign-up. Both must stop at the same message
  // before any request is made.
  void checks() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    SignUpForm f = validForm("new1");
    if (field == "auid") f.auid = value;
    if (field == "apwd") f.apwd = value;
    if (field == "arpwd") f.arpwd = value;
    if (field == "linkman") f.linkman = value;
    if (field == "mob") f.mob = value;
    // One assignment clears all four optional fields at once for the last row.
    if (field == "coname") f.coname = f.tel = f.email = f.addr = value;
    const SignUpOutcome checked = CheckSignUp(f);
    // A failing form produces exactly one notice, never a list of every problem.
    QCOMPARE(texts(checked.notices), message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(checked.focus, focus);
    if (!message.isEmpty()) {
      QCOMPARE(checked.notices[0].kind, Notice::Kind::Plain);
      // Local-check notices carry this caption and the plain kind. Replies from the service use
      // another caption and kind.
      QCOMPARE(checked.notices[0].caption, QStringLiteral("Parlevo"));
      Session s;
      const SignUpOutcome out = SignUp(f, s);
      QCOMPARE(texts(out.notices), QStringList{message});
      QVERIFY(!out.registered);
      QVERIFY(standin.requests().isEmpty());
    }
  }

  // A successful sign-up trims the account and mobile, reports success, and copies the new account
  // and password into the Session.
  void signUpCreatesAccount() {
    Session s;
    // The Session starts with another uid, so the check below shows that a successful sign-up
    // overwrites it.
    s.uid = "old";
    SignUpForm f = validForm(" zhao6 ");
    // The trailing blank on the mobile is absent from the query below, so the mobile is trimmed
    // before sending.
    f.mob = "13800138000 ";
    const SignUpOutcome out = SignUp(f, s);
    QCOMPARE(texts(out.notices), QStringList{"恭喜！注册成功！"});
    // done: the information icon
    QCOMPARE(out.notices[0].kind, Notice::Kind::Information);  // done: the information icon
    QVERIFY(out.registered);
    QCOMPARE(out.account, QStringLiteral("zhao6"));
    QCOMPARE(out.password, QStringLiteral("abc2026x"));
    // The Session takes the trimmed account and the password, replacing the earlier uid.
    QCOMPARE(s.uid, QStringLiteral("zhao6"));
    QCOMPARE(s.pwd, QStringLiteral("abc2026x"));

    const QList<RecordedRequest> req = standin.requests();
    // Exactly one request, made to the sign-up path.
    QCOMPARE(req.size(), 1);
    QCOMPARE(req[0].path, QStringLiteral("/webservice/public/softreg.asp"));
    const QString query = req[0].query;
    // Fixes the parameter order: uid, pwd, proid=1, mob, coname, linkman, tel, email, agentcode,
    // then add. Non-ASCII text is percent-encoded byte by byte, a blank becomes %20 and the at
    // sign becomes %40.
    QVERIFY2(query.startsWith("uid=zhao6&pwd=abc2026x&proid=1&mob=13800138000&coname=%BA%EA%B4%EF%20%BF%C6%BC%BC"
                              "&linkman=%CD%F5%CE%B0&tel=010-12345678&email=w%40example.cn&agentcode=LUMEX&add="),
             qPrintable(query));
    // The address with one blank after it ends the query.
    QVERIFY2(query.endsWith("%C7%F8%20"), qPrintable(query));

    // The new account logs in.
    Session fresh;
    Config c(install->file("lumex.ini"));
    QVERIFY(HttpLogin(out.account, out.password, false, fresh, c).enter);
    QCOMPARE(fresh.money, QStringLiteral("0.00"));
  }

  void signUpRefused_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("account taken") << "demo"
                                   << "abc2026x"
                                   << ""
                                   << "账号已被注册，请换个账号试试！"
                                   << "auid";
    // Passes the local checks; the service finds one repeated character too simple.
    QTest::newRow("service: too simple") << "qian7"
                                         << "aaaaaaa"
                                         << ""
                                         << "密码太简单,数字+字母！"
                                         << "auid";
    // An HTTP 500 gives no notice and no focus. The sign-up is simply not registered.
    QTest::newRow("no network") << "sun8"
                                << "abc2026x"
                                << "http500"
                                << ""
                                << "";
  }
  // Each row gets past the local checks and reaches the service exactly once. A refusal from the
  // service never changes the Session.
  void signUpRefused() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    if (!fault.isEmpty()) QVERIFY(standin.failNext(fault));
    SignUpForm f = validForm(account);
    // The password and its repeat are always equal here, so only the service can refuse.
    f.apwd = f.arpwd = password;
    Session s;
    // A uid set beforehand must still be there afterwards, whatever the service answered.
    s.uid = "before";
    const SignUpOutcome out = SignUp(f, s);
    QCOMPARE(texts(out.notices), message.isEmpty() ? QStringList{} : QStringList{message});
    if (!message.isEmpty()) {
      // Refusals from the service use this caption and the information kind, unlike the local
      // checks.
      QCOMPARE(out.notices[0].caption, QStringLiteral("登录提示"));
      QCOMPARE(out.notices[0].kind, Notice::Kind::Information);
    }
    QCOMPARE(out.focus, focus);
    QVERIFY(!out.registered);
    QCOMPARE(s.uid, QStringLiteral("before"));
    // One request in every row, including the failed one.
    QCOMPARE(standin.requests().size(), 1);
  }

  // Feeds raw service replies straight to the reply table, with no network involved.
  void signUpReplies_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("-04") << "-04"
                         << "参数不全，请重新输入！";
    // The reply is trimmed before the lookup, so " 000 " still means success.
    QTest::newRow("000 with blanks") << " 000 "
                                     << "恭喜！注册成功！";
    // A code missing from the table, or an empty reply, gives no notice at all.
    QTest::newRow("unknown code") << "-05"
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
  }
  void signUpReplies() {
    QFETCH(QString, reply);
    QFETCH(QString, message);
    Session s;
    const SignUpOutcome out = ApplySignUpReply(reply, validForm("x"), s);
    QCOMPARE(texts(out.notices), message.isEmpty() ? QStringList{} : QStringList{message});
    // The reply table alone never sets a focus for these replies.
    QVERIFY(out.focus.isEmpty());
  }

  // shown is the notice text. The service's reply, or nothing, sits between the colon and the
  // unit.
  void balanceQuery_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("shown");
    // The blanks around the password are trimmed before sending, as the query check below shows.
    QTest::newRow("demo") << " demo2026 "
                          << ""
                          << "您的余额是:100.00 元";
    // A refused query shows the service's raw reply code as if it were the balance.
    QTest::newRow("wrong password") << "nope"
                                    << ""
                                    << "您的余额是:-03 元";
    // On a failed request the amount is empty, while the surrounding text stays.
    QTest::newRow("no network") << "demo2026"
                                << "http500"
                                << "您的余额是: 元";
  }
  // Sends one balance query per row with the Session's trimmed uid and password, and shows the
  // reply inside a fixed sentence.
  void balanceQuery() {
    QFETCH(QString, password);
    QFETCH(QString, fault);
    QFETCH(QString, shown);
    if (!fault.isEmpty()) QVERIFY(standin.failNext(fault));
    Session s;
    // The leading blank in the uid is missing from the query, so uid is trimmed as well.
    s.uid = " demo";
    s.pwd = password;
    const Notice n = BalanceQuery(s);
    QCOMPARE(n.text, shown);
    // A larger balance reads as money reads everywhere.
    QCOMPARE(BalanceNotice(QStringLiteral("5000")).text, QStringLiteral("您的余额是:5,000.00 元"));
    // The balance notice has the plain kind whether the query succeeded or not.
    QCOMPARE(n.kind, Notice::Kind::Plain);
    const QList<RecordedRequest> req = standin.requests();
    QCOMPARE(req.size(), 1);
    QCOMPARE(req[0].path, QStringLiteral("/webservice/public/remoney.asp"));
    // The parameter order is uid, pwd, proid=1, with each value trimmed.
    QCOMPARE(req[0].query, "uid=demo&pwd=" + password.trimmed() + "&proid=1");
  }

  void passwordChange_data() {
    QTest::addColumn<QString>("oldPwd");
    QTest::addColumn<QString>("newPwd");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("sent");
    const QString refused = "密码更改不成功！原因是：老密码不正确 或 新密码为空。!";
    const QString twice = "两次输入的新密码不一样，请重新输入！";
    // confirm "=": the new password typed again as it was
    // Too simple is found before the old password is looked at.
    QTest::newRow("weak, wrong old") << "bad"
                                     << "123"
                                     << "="
                                     << ""
                                     << "密码太简单！建议字母+数字。" << false;
    // A wrong old password is refused without a request, so it is compared locally against the
    // Session.
    QTest::newRow("wrong old") << "bad"
                               << "zz9977aa"
                               << "="
                               << "" << refused << false;
    // A new password made only of blanks gets the same refusal as a wrong old one, also without
    // sending.
    QTest::newRow("empty new") << " li2026 "
                               << "  "
                               << "="
                               << "" << refused << false;
    // Typed differently the second time: nothing is sent, whatever the old password.
    QTest::newRow("typed twice differently") << "li2026"
                                             << "zz9977aa"
                                             << "zz9977ab"
                                             << "" << twice << false;
    // An empty second box counts as a mismatch, not as an empty password.
    QTest::newRow("second box empty") << "li2026"
                                      << "zz9977aa"
                                      << ""
                                      << "" << twice << false;
    // Seven repeats of one letter passes the local checks. Only the service refuses it, and the
    // reply is shown as a general parameter error.
    QTest::newRow("service refuses") << "li2026"
                                     << "aaaaaaa"
                                     << "="
                                     << ""
                                     << "其它参数错误！" << true;
    // A failed request gives the same message as a refusal from the service, and it still counts
    // as sent.
    QTest::newRow("no network") << "li2026"
                                << "zz9977aa"
                                << "="
                                << "http500"
                                << "其它参数错误！" << true;
    // The new password and its confirmation are compared after trimming. The query carries the
    // trimmed value.
    QTest::newRow("changed") << "li2026"
                             << " zz9977aa "
                             << "zz9977aa"
                             << ""
                             << "密码更改成功,请重新登录 !" << true;
  }
  void passwordChange() {
    QFETCH(QString, oldPwd);
    QFETCH(QString, newPwd);
    QFETCH(QString, confirm);
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(bool, sent);
    QVERIFY(standin.createAccount({{"uid", "li"}, {"pwd", "li2026"}}));
    if (!fault.isEmpty()) QVERIFY(standin.failNext(fault));
    Session s;
    // The trailing blank in the uid is missing from the query, so uid is trimmed before sending.
    s.uid = "li ";
    s.pwd = "li2026";
    const PasswordChangeOutcome out = ChangePassword(oldPwd, newPwd, confirm == "=" ? newPwd : confirm, s);
    QCOMPARE(texts(out.notices), QStringList{message});
    const bool weak = message.startsWith("密码太简单");
    // Only the too-simple notice is plain. Every other outcome uses the information kind with its
    // own caption.
    QCOMPARE(out.notices[0].kind, weak ? Notice::Kind::Plain : Notice::Kind::Information);
    if (!weak) QCOMPARE(out.notices[0].caption, QStringLiteral("提示"));
    // Focus goes to the first new-password box for a too-simple password and to the second box for
    // a mismatch. Every other outcome sets none.
    QCOMPARE(out.focus, weak                             ? QStringLiteral("newpwd")
                        : message.startsWith("两次输入") ? QStringLiteral("newpwd2")
                                                         : QString());
    const QList<RecordedRequest> req = standin.requests();
    QCOMPARE(req.size(), sent ? 1 : 0);
    if (sent) {
      QCOMPARE(req[0].path, QStringLiteral("/webservice/public/editpwd.asp"));
      // Only the trimmed new password is sent, after the uid and the Session's password.
      QCOMPARE(req[0].query, "uid=li&pwd=li2026&newpwd=" + newPwd.trimmed());
    }
    // The Session keeps the old password; the service has the new one only on success.
    QCOMPARE(s.pwd, QStringLiteral("li2026"));
    Config c(install->file("lumex.ini"));
    Session probe;
    const bool changed = message == "密码更改成功,请重新登录 !";
    // A login with the new password succeeds only after a reported success. A blank new password
    // is replaced by "x" for this probe.
    QCOMPARE(HttpLogin("li", newPwd.trimmed().isEmpty() ? "x" : newPwd, false, probe, c).enter, changed);
  }

  // Backs up the database over an existing file and compares the copy with the source afterwards.
  // A target in a missing directory gives the failure notice.
  void backup() {
    DbMaintenance::openAtStartup();
    const QString db = install->file("db.db");
    // Opening at startup leaves the database file in the installation.
    QVERIFY(QFile::exists(db));
    // The first connection is closed before the file is read directly.
    Database::conn1().close();
    QFile source(db);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    QVERIFY(!bytes.isEmpty());

    // An existing file at the target is replaced.
    const QString target = install->file("备份 1.db");
    // Puts a small file at the target first, so the backup has something to replace.
    install->writeFile("备份 1.db", "older");
    const Notice n = BackupDatabase(target);
    // The success notice names the full target path.
    QCOMPARE(n.text, "已成功备份至：" + target);
    QCOMPARE(n.kind, Notice::Kind::Information);
    // The copy is the file as it stands once the backup has put the log's commits in it.
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QFile after(db);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // The copy is compared with the source as it stands after the backup, not with the bytes read
    // before it.
    QCOMPARE(copy.readAll(), after.readAll());

    // Copying into a directory that does not exist fails with this notice.
    QCOMPARE(BackupDatabase(install->file("no such dir/b.db")).text, QStringLiteral("备份失败,请重来!"));
  }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TstAccountSignUp)
#include "tst_account_signup.moc"
