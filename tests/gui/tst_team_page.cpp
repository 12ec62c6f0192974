// The team database page of the maintenance pane ("系统维护" → "团队数据库") against a real
// PostgreSQL server: the settings saved to lumex.ini and read back (the password never in
// the clear), fields that are refused with their cause, "测试连接" good and bad, and
// "上传到团队数据库" with its report, both run off the UI thread with the page's controls
// disabled meanwhile.
#include <QFile>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "data/Database.h"
#include "data/OptOutList.h"
#include "data/TeamStore.h"
#include "settings/Config.h"
#include "shell/Unit2.h"
#include "shell/Unit7.h"
#include "support/FakeDialogs.h"
#include "support/PostgresFixture.h"
#include "support/Screenshot.h"
#include "support/TempInstall.h"

// Each test slot gets a new temporary install, fake dialogs and application context from init(),
// dropped again in cleanup(), so every slot starts with no lumex.ini and empty panes; only the
// PostgreSQL server of the fixture is started once, in initTestCase, and shared by all slots.
class TstTeamPage : public QObject {
  Q_OBJECT

  PostgresFixture pg;
  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  // Owns the main window and its panes; page() and entry() reach the maintenance form through it,
  // so they are only usable between init() and cleanup().
  std::unique_ptr<AppContext> ctx;

  TForm7* page() const { return ctx->form7; }
  // Looks only at the children of the tree's first top-level item and matches the text of column
  // 0; returns nullptr when no child has that name, which pageInTheTree checks for the team entry.
  QTreeWidgetItem* entry(const QString& name) const {
    QTreeWidgetItem* root = page()->tv1->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
      if (root->child(i)->text(0) == name) return root->child(i);
    return nullptr;
  }
  // Selecting the password entry first makes the team entry a new selection every time, even if it
  // was already current; settingsSavedAndReadBack relies on this to see the page show the saved
  // file's values again after its boxes were cleared.
  void openTeamPage() {
    page()->tv1->setCurrentItem(entry(QStringLiteral("修改密码")));
    page()->tv1->setCurrentItem(entry(QStringLiteral("团队数据库")));
  }
  // Sets the five connection boxes only; the enabled box, the desk and the certificate file are
  // left as they are.
  void fill(const QString& host, const QString& port, const QString& database, const QString& user,
            const QString& password) {
    page()->teamHost->setText(host);
    page()->teamPort->setText(port);
    page()->teamDatabase->setText(database);
    page()->teamUser->setText(user);
    page()->teamPassword->setText(password);
  }

 private Q_SLOTS:
  void initTestCase() { QVERIFY2(pg.start(), qPrintable(pg.errorText())); }
  // The session's account is acme; uploadReport inserts its local rows under that uid, and the
  // page is shown and exposed before any slot clicks on it.
  void init() {
    install = std::make_unique<TempInstall>();
    dialogs = std::make_unique<FakeDialogs>();
    ctx = std::make_unique<AppContext>();
    ctx->session.uid = QStringLiteral("acme");
    ctx->session.notifyChanged();
    ctx->form2->show();
    ctx->form2->ShowPane(page());
    QVERIFY(QTest::qWaitForWindowExposed(page()));
  }
  // Torn down in the reverse of the order init() built them, the context first.
  void cleanup() {
    ctx.reset();
    dialogs.reset();
    install.reset();
  }

  // GroupBox3 holds the team settings and GroupBox2 the password settings; switching tree entries
  // shows exactly one of them.
  void pageInTheTree() {
    QVERIFY(entry(QStringLiteral("团队数据库")));
    QVERIFY(!page()->GroupBox3->isVisible());
    openTeamPage();
    QVERIFY(page()->GroupBox3->isVisible());
    QVERIFY(!page()->GroupBox2->isVisible());
    // Off by default, the desk named after the computer.
    QVERIFY(!page()->teamEnabled->isChecked());
    QCOMPARE(page()->teamPort->text(), QStringLiteral("5432"));
    QCOMPARE(page()->teamDesk->text(), QSysInfo::machineHostName());
    QCOMPARE(page()->teamPassword->echoMode(), QLineEdit::Password);
    fill(pg.host(), QString::number(pg.port()), pg.database(), pg.deskUser(), pg.deskPassword());
    QVERIFY(!SaveScreenshot(page(), QStringLiteral("team"), QStringLiteral("team_page")).isEmpty());
    page()->tv1->setCurrentItem(entry(QStringLiteral("修改密码")));
    QVERIFY(!page()->GroupBox3->isVisible());
    QVERIFY(page()->GroupBox2->isVisible());
  }

  // The host is typed with spaces around it and must be saved as "db.office.lan", trimmed; the
  // port text "6543" must come back as the number 6543.
  void settingsSavedAndReadBack() {
    openTeamPage();
    page()->teamEnabled->setChecked(true);
    fill(QStringLiteral(" db.office.lan "), QStringLiteral("6543"), QStringLiteral("team"), QStringLiteral("desk"),
         QStringLiteral("S3cret-Team-Pw"));
    page()->teamDesk->setText(QStringLiteral("前台"));
    // The certificate file is written before it is chosen, since a path that does not exist is
    // refused (see the "missing certificate" row).
    const QString ca = install->file(QStringLiteral("office-ca.crt"));
    install->writeFile(QStringLiteral("office-ca.crt"), "-----BEGIN CERTIFICATE-----\n");
    // The queued path is what the fake file dialog returns when teamCaBrowse opens it.
    dialogs->queueFile(ca);
    QTest::mouseClick(page()->teamCaBrowse, Qt::LeftButton);
    QCOMPARE(page()->teamCaFile->text(), ca);
    QTest::mouseClick(page()->teamSave, Qt::LeftButton);
    QCOMPARE(page()->teamResult->text(), QStringLiteral("已保存，团队模式已启用。"));

    // Read back through a new Config on the same path, so the values come from the file and not
    // from the page.
    const Config::TeamConfig saved = Config(install->file("lumex.ini")).team();
    QVERIFY(saved.enabled);
    QCOMPARE(saved.host, QStringLiteral("db.office.lan"));
    QCOMPARE(saved.port, 6543);
    QCOMPARE(saved.database, QStringLiteral("team"));
    QCOMPARE(saved.user, QStringLiteral("desk"));
    QCOMPARE(saved.password, QStringLiteral("S3cret-Team-Pw"));
    QCOMPARE(saved.caFile, ca);
    QCOMPARE(saved.desk, QStringLiteral("前台"));
    QFile ini(install->file("lumex.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // The raw bytes of the file are searched: the host is there in plain text, the password must
    // not be, yet team() still returns it.
    const QByteArray text = ini.readAll();
    QVERIFY(text.contains("db.office.lan"));
    QVERIFY2(!text.contains("S3cret-Team-Pw"), text.constData());

    // Shown again from the file, after the boxes were changed without saving.
    fill(QString(), QString(), QString(), QString(), QString());
    openTeamPage();
    QCOMPARE(page()->teamHost->text(), QStringLiteral("db.office.lan"));
    QCOMPARE(page()->teamPort->text(), QStringLiteral("6543"));
    QCOMPARE(page()->teamPassword->text(), QStringLiteral("S3cret-Team-Pw"));
    QCOMPARE(page()->teamDesk->text(), QStringLiteral("前台"));
    QVERIFY(page()->teamEnabled->isChecked());
  }

  // Server and user are required only when team mode is on; the port and the certificate file are
  // checked even with it off, as the rows with enabled false show.
  void refusedFields_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("cause");
    QTest::newRow("port not a number") << false << "h"
                                       << "54x2"
                                       << "desk"
                                       << ""
                                       << "端口应为 1 到 65535 之间的数字";
    QTest::newRow("port too large") << true << "h"
                                    << "70000"
                                    << "desk"
                                    << ""
                                    << "端口应为 1 到 65535 之间的数字";
    QTest::newRow("no server, on") << true << ""
                                   << "5432"
                                   << "desk"
                                   << ""
                                   << "请填写团队数据库的服务器";
    QTest::newRow("no user, on") << true << "h"
                                 << "5432"
                                 << ""
                                 << ""
                                 << "请填写登录团队数据库的用户";
    QTest::newRow("missing certificate") << false << "h"
                                         << "5432"
                                         << "desk"
                                         << "/nowhere/ca.crt"
                                         << "证书文件不存在：/nowhere/ca.crt";
  }
  void refusedFields() {
    QFETCH(bool, enabled);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, user);
    QFETCH(QString, caFile);
    QFETCH(QString, cause);
    openTeamPage();
    page()->teamEnabled->setChecked(enabled);
    fill(host, port, QStringLiteral("team"), user, QStringLiteral("pw"));
    page()->teamCaFile->setText(caFile);
    QTest::mouseClick(page()->teamSave, Qt::LeftButton);
    // Only a part of the message is compared; for the certificate row the cause includes the
    // missing path.
    QVERIFY2(page()->teamResult->text().contains(cause), qPrintable(page()->teamResult->text()));
    // Nothing of a refused page reaches the file.
    QCOMPARE(Config(install->file("lumex.ini")).team().host, QString());
  }

  // An empty port or password means the fixture's own value is used, so each row changes only one
  // thing against a working connection.
  void testConnection_data() {
    QTest::addColumn<QString>("port");  // empty: the fixture's
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("password");  // empty: the fixture's
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("says");
    QTest::newRow("good") << ""
                          << "team"
                          << "" << true
                          << QStringLiteral("表结构版本 %1，未加密（本机连接）").arg(TeamStore::latestSchemaVersion());
    QTest::newRow("wrong port") << "1"
                                << "team"
                                << "" << false << "服务器没有运行，或端口不对";
    QTest::newRow("wrong password") << ""
                                    << "team"
                                    << "not-the-password" << false << "用户名或密码错误";
    QTest::newRow("no such database") << ""
                                      << "elsewhere"
                                      << "" << false << "数据库不存在";
  }
  void testConnection() {
    QFETCH(QString, port);
    QFETCH(QString, database);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    QFETCH(QString, says);
    openTeamPage();
    fill(pg.host(), port.isEmpty() ? QString::number(pg.port()) : port, database, pg.deskUser(),
         password.isEmpty() ? pg.deskPassword() : password);
    // Checked at once after the click, before events run, so the work must still be in progress:
    // the buttons and boxes are disabled and the waiting text shows until QTRY sees teamTest
    // enabled again.
    QTest::mouseClick(page()->teamTest, Qt::LeftButton);
    // Off the UI thread: the page's controls wait meanwhile.
    QVERIFY(!page()->teamTest->isEnabled());
    QVERIFY(!page()->teamSave->isEnabled());
    QVERIFY(!page()->teamHost->isEnabled());
    QCOMPARE(page()->teamResult->text(), QStringLiteral("正在连接团队数据库…"));
    QTRY_VERIFY(page()->teamTest->isEnabled());
    const QString result = page()->teamResult->text();
    QVERIFY2(result.contains(says), qPrintable(result));
    // Only a successful test starts with 连接成功; a failure carries only its cause.
    QCOMPARE(result.startsWith(QStringLiteral("连接成功")), ok);
    // A test saves nothing.
    QVERIFY(!QFile::exists(install->file("lumex.ini")) || Config(install->file("lumex.ini")).team().host.isEmpty());
    if (ok) QVERIFY(!SaveScreenshot(page(), QStringLiteral("team"), QStringLiteral("team_page_tested")).isEmpty());
  }

  // Expected report: group 客户 new; the two telbook rows share one number, the named one in group 1
  // is added and the other skipped; one phrase; of the two local opt-outs 13700000002 is already
  // on the team, so one new and one skipped.
  void uploadReport() {
    // This desk's rows of the account: a group with a contact, a number twice, a phrase and
    // two opt-outs, one of which the team has already.
    Database& db = Database::conn1();
    auto exec = [&db](const char* sql, const QVariantList& values) {
      const Database::Result r = db.exec(QString::fromUtf8(sql), values);
      QVERIFY2(r.ok, qPrintable(r.error));
    };
    const QString acme = QStringLiteral("acme");
    exec("INSERT INTO tel (ID, PID, Caption, uid) VALUES (1, 0, '客户', ?)", {acme});
    exec(
        "INSERT INTO telbook (mobno, tname, othertel, memo, uid, tid) VALUES ('13800000001', '张三', '', '', ?, 1), "
        "('13800000001', '', '', '', ?, 0)",
        {acme, acme});
    exec("INSERT INTO mbsms (msg, tid, uid) VALUES ('周五开会', 0, ?)", {acme});
    QCOMPARE(OptOutList::add(db, acme, {"13700000001", "13700000002"}), 2);
    {
      TeamStore team;
      QVERIFY(team.open(pg.settings(QStringLiteral("other-desk")), acme));
      QCOMPARE(team.addOptOuts({QStringLiteral("13700000002")}), 1);
    }

    openTeamPage();
    fill(pg.host(), QString::number(pg.port()), pg.database(), pg.deskUser(), pg.deskPassword());
    QTest::mouseClick(page()->teamUpload, Qt::LeftButton);
    // As in testConnection, checked right after the click while the upload is still in progress.
    QVERIFY(!page()->teamUpload->isEnabled());
    QVERIFY(!page()->teamTest->isEnabled());
    QCOMPARE(page()->teamResult->text(), QStringLiteral("正在上传到团队数据库…"));
    QTRY_VERIFY(page()->teamUpload->isEnabled());
    QCOMPARE(page()->teamResult->text(),
             QStringLiteral(
                 "上传完成：分组新增 1；联系人新增 1、合并 0、跳过 1；短语新增 1、跳过 0；退订号码新增 1、跳过 1"));
    QVERIFY(!SaveScreenshot(page(), QStringLiteral("team"), QStringLiteral("team_page_uploaded")).isEmpty());
    TeamStore team;
    QVERIFY(team.open(pg.settings(QStringLiteral("check")), acme));
    // Afterwards the team holds both opt-outs once each and a single contact.
    QCOMPARE(team.optOuts(), (QStringList{"13700000001", "13700000002"}));
    QCOMPARE(team.contacts().size(), 1);

    // Again: nothing new. And with the server's password wrong, the cause.
    QTest::mouseClick(page()->teamUpload, Qt::LeftButton);
    QTRY_VERIFY(page()->teamUpload->isEnabled());
    QVERIFY2(page()->teamResult->text().contains(QStringLiteral("联系人新增 0")),
             qPrintable(page()->teamResult->text()));
    // Only the box changes; nothing is saved, and the upload uses the page's current values, so it
    // fails with the login cause and leaves the team's one contact as it was.
    page()->teamPassword->setText(QStringLiteral("wrong"));
    QTest::mouseClick(page()->teamUpload, Qt::LeftButton);
    QTRY_VERIFY(page()->teamUpload->isEnabled());
    QVERIFY2(page()->teamResult->text().contains(QStringLiteral("用户名或密码错误")),
             qPrintable(page()->teamResult->text()));
    QCOMPARE(team.contacts().size(), 1);
  }
};

QTEST_MAIN(TstTeamPage)
#include "tst_team_page.moc"
