// The program entry: one running copy per user session, the sixteen windows
// created hidden with the login window shown, and the end of the run when
// the login window closes.
#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include "app/Program.h"
#include "support/FakeDialogs.h"
#include "support/TempInstall.h"

namespace {

const QString kHolder = QStringLiteral(VESKO_BIN_DIR "/shell_hold_instance");

// Starts the lock holder with this test's runtime directory; returns its
// first line of output.
QString startHolder(QProcess& holder) {
  holder.start(kHolder, {});
  if (!holder.waitForStarted(10000) || !holder.waitForReadyRead(10000)) return QString();
  return QString::fromLatin1(holder.readLine()).trimmed();
}

void stopHolder(QProcess& holder) {
  holder.closeWriteChannel();
  if (!holder.waitForFinished(10000)) holder.kill();
}

}  // namespace

class TstShellProgram : public QObject {
  Q_OBJECT
  QTemporaryDir runtime_;

 private Q_SLOTS:
  void initTestCase() {
    // The lock lives in the per-user runtime directory: use one of our own,
    // shared with the helper processes.
    QVERIFY(runtime_.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    QVERIFY(QFileInfo::exists(kHolder));
  }

  void secondCopyIsRefused() {
    QProcess holder;
    QCOMPARE(startHolder(holder), QStringLiteral("locked"));
    TempInstall install;
    FakeDialogs dialogs;

    const int code = runApplication(*qApp);

    QCOMPARE(code, 0);
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].text, QStringLiteral("软件正在运行！"));
    QCOMPARE(dialogs.shown[0].caption, QStringLiteral("温馨提示"));
    QCOMPARE(dialogs.shown[0].buttons, Dialogs::Buttons::Ok);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
    // The login window was never created: the database was not touched.
    QVERIFY(!QFileInfo::exists(install.file(QStringLiteral("db.db"))));
    // The first copy runs on and was asked to bring its window to the front.
    QCOMPARE(holder.state(), QProcess::Running);
    QTRY_VERIFY(holder.canReadLine());
    QCOMPARE(QString::fromLatin1(holder.readLine()).trimmed(), QStringLiteral("raised"));
    stopHolder(holder);
    QCOMPARE(holder.exitCode(), 0);
  }

  void firstCopyRunsUntilTheLoginWindowCloses() {
    TempInstall install;
    FakeDialogs dialogs;
    QStringList visible;
    QMap<QString, QString> captions;
    QString secondStart;
    bool raised = false;
    QTimer::singleShot(0, [&] {
      QWidget* login = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->parentWidget()) continue;  // menus and the like
        captions.insert(w->objectName(), w->windowTitle());
        if (w->isVisible()) visible << w->objectName();
        if (w->objectName() == QLatin1String("TForm1")) login = w;
      }
      // A second process started now is refused, and the login window, minimised
      // meanwhile, comes back to the front.
      if (login) login->showMinimized();
      QProcess second;
      secondStart = startHolder(second);
      second.waitForFinished(10000);
      raised = login && QTest::qWaitFor([login] { return !login->isMinimized(); }, 10000);
      if (login)
        login->close();
      else
        qApp->quit();
    });

    const int code = runApplication(*qApp);

    QCOMPARE(code, 0);
    QCOMPARE(visible, QStringList{QStringLiteral("TForm1")});
    const QMap<QString, QString> expected{
        {"TForm1", "Parlevo"},         {"TForm2", "主界面"},    {"TForm3", "发送短信"},      {"TForm5", "短语管理"},
        {"TForm6", "接收回复短信"},    {"TForm7", "系统维护"},  {"TForm4", "名片夹"},        {"TForm8", "发送记录"},
        {"TForm9", "导入号码"},        {"TForm10", "添加短语"}, {"TForm11", "注册账号"},     {"Tf_fax", "传真"},
        {"TFAX_log", "发送进度/状态"}, {"TForm12", "语音服务"}, {"TForm13", "任务呼出进度"}, {"TForm14", "彩信"},
        {"StatsPane", "统计"}};
    QCOMPARE(captions, expected);
    QCOMPARE(secondStart, QStringLiteral("busy"));
    QVERIFY(raised);
    QVERIFY(dialogs.shown.isEmpty());
    // Creating the login window opened (here: created) the database.
    QVERIFY(QFileInfo::exists(install.file(QStringLiteral("db.db"))));
    // The lock is released with the end of the run.
    QProcess after;
    QCOMPARE(startHolder(after), QStringLiteral("locked"));
    stopHolder(after);
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TstShellProgram test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_shell_program.moc"
