// The layer check the build runs (cmake/CheckLayers.cmake), run with `cmake -P` over small
// planted source trees: a tree that keeps the floors passes, and each include against them
// fails the check with the file and the include named.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A planted file: its path under the source root and the lines it holds.
struct Planted {
  QString path;
  QStringList lines;
};

// A tree that keeps every rule: each floor includes what it may, in every spelling the check
// must understand (a folder path, a name beside the file, angle brackets, a relative path,
// the generated Version.h, library headers).
const QList<Planted> kCleanTree = {
    {"platform/Gbk.h", {"#include <QString>"}},
    {"data/Sheet.h", {"#include <QStringList>", "#include \"platform/Gbk.h\""}},
    {"data/Sheet.cpp",
     {"#include \"data/Sheet.h\"", "  #  include <sys/wait.h>", "#include \"Version.h\"",
      "#include \"../account/Session.h\"", "#include <QtCore/QFile>"}},
    {"account/Session.h", {"#include <data/Sheet.h>", "#include \"Sheet.h\" // not beside"}},
    {"widgets/Skin.h", {"#include <QWidget>", "#include \"account/Session.h\""}},
    {"widgets/Skin.cpp", {"#include \"widgets/Skin.h\"", "#include \"Skin.h\"", "#include <QFont>"}},
    {"sms/Unit3.h", {"#include <QWidget>", "#include \"widgets/Skin.h\""}},
    {"sms/Unit3.cpp",
     {"#include \"Unit3.h\"", "#include \"sms/Logic.h\"", "#include \"sms/Other.h\"", "#include \"data/Sheet.h\""}},
    {"sms/Logic.h", {"#include <QString>", "#include \"data/Sheet.h\""}},
    {"sms/Logic.cpp", {"#include \"sms/Logic.h\"", "#include \"Other.h\"", "#include \"Version.h\""}},
    {"sms/Other.h", {"#include \"platform/Gbk.h\""}},
    {"sms/Other.cpp", {"#include \"sms/Other.h\""}},
    {"contacts/Unit4.h", {"#include \"widgets/Skin.h\"", "#include <QDialog>"}},
    {"media/VoiceTask.h", {"#include \"account/Session.h\""}},
    {"media/VoiceTask.cpp", {"#include \"media/VoiceTask.h\""}},
    {"shell/Unit1.cpp",
     {"#include \"widgets/Skin.h\"", "#include \"shell/Unit2.h\"", "#include \"account/Session.h\""}},
    {"shell/Unit2.h", {"#include <QMainWindow>"}},
    {"app/AppContext.cpp", {"#include \"sms/Unit3.h\"", "#include \"contacts/Unit4.h\"", "#include \"shell/Unit1.h\""}},
};

// The panes' own logic, as vesko_core_logic registers it: sms/Other.h comes in as the header
// beside a registered source.
const QStringList kLogic = {"sms/Logic.h", "sms/Logic.cpp", "sms/Other.cpp", "media/VoiceTask.h",
                            "media/VoiceTask.cpp"};

bool write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

Q_DECLARE_METATYPE(Planted)

class TstLayerCheck : public QObject {
  Q_OBJECT

  // Plants the clean tree plus `extra`, runs the check; false when the check could not run.
  bool runCheck(const QList<Planted>& extra, const QStringList& logic, int* exitCode, QString* output) {
    QTemporaryDir dir;
    if (!dir.isValid()) return false;
    const QString src = dir.filePath("src");
    for (const Planted& p : kCleanTree + extra)
      if (!write(src + '/' + p.path, p.lines.join('\n').toUtf8() + '\n')) return false;
    // A stand-in for the Qt GUI include folders: the check knows them by the files they hold.
    const QString gui = dir.filePath("qt/QtGui");
    if (!write(gui + "/QFont", "") || !write(gui + "/QPalette", "")) return false;
    QStringList lines = logic;
    lines << src + "/media/VoiceTask.cpp";  // absolute paths count as well
    if (!write(dir.filePath("logic.txt"), lines.join('\n').toUtf8() + '\n')) return false;

    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral(VESKO_CMAKE),
                {"-DSRC=" + src, "-DLOGIC=" + dir.filePath("logic.txt"),
                 "-DGUI_DIRS=" + dir.filePath("qt/QtNone") + '|' + gui, "-P", QStringLiteral(VESKO_LAYER_CHECK)});
    if (!cmake.waitForFinished(60000) || cmake.exitStatus() != QProcess::NormalExit) return false;
    *exitCode = cmake.exitCode();
    *output = QString::fromUtf8(cmake.readAll());
    return true;
  }

 private Q_SLOTS:
  void cleanTreePasses() {
    int code = -1;
    QString output;
    QVERIFY(runCheck({}, kLogic, &code, &output));
    QVERIFY2(code == 0, qPrintable(output));
    QVERIFY2(output.contains("Layers hold: 17 files read"), qPrintable(output));
  }

  void brokenRuleFails_data() {
    QTest::addColumn<QList<Planted>>("planted");
    QTest::addColumn<QStringList>("named");  // "file: include" as the message names them

    QTest::newRow("core includes widgets")
        << QList<Planted>{{"data/Bad.cpp", {"#include \"data/Sheet.h\"", "#include \"widgets/Skin.h\""}}}
        << QStringList{"data/Bad.cpp: \"widgets/Skin.h\""};
    QTest::newRow("core includes a pane, shell and app")
        << QList<Planted>{{"account/Bad.h",
                           {"#include \"sms/Logic.h\"", "#include <shell/Unit2.h>",
                            "#include \"../app/AppContext.h\""}}}
        << QStringList{"account/Bad.h: \"sms/Logic.h\"", "account/Bad.h: <shell/Unit2.h>",
                       "account/Bad.h: \"../app/AppContext.h\""};
    QTest::newRow("core header in a subfolder includes widgets")
        << QList<Planted>{{"service/soap/Bad.h", {"#include \"widgets/Skin.h\""}}}
        << QStringList{"service/soap/Bad.h: \"widgets/Skin.h\""};
    QTest::newRow("core includes a Qt GUI header by name")
        << QList<Planted>{{"platform/Bad.cpp",
                           {"#include <QtWidgets/QLabel>", "#include <QColor>", "#include <QtGui>"}}}
        << QStringList{"platform/Bad.cpp: <QtWidgets/QLabel>", "platform/Bad.cpp: <QColor>",
                       "platform/Bad.cpp: <QtGui>"};
    QTest::newRow("core includes a header of a Qt GUI folder")
        << QList<Planted>{{"settings/Bad.cpp", {"#include <QPalette>"}}} << QStringList{"settings/Bad.cpp: <QPalette>"};
    QTest::newRow("pane includes another pane")
        << QList<Planted>{{"sms/Unit9.cpp", {"#include \"contacts/Unit4.h\"", "#include \"media/VoiceTask.h\""}}}
        << QStringList{"sms/Unit9.cpp: \"contacts/Unit4.h\"", "sms/Unit9.cpp: \"media/VoiceTask.h\""};
    QTest::newRow("pane includes shell and app")
        << QList<Planted>{{"media/fax.cpp", {"#include \"shell/Unit2.h\"", "#include <app/AppContext.h>"}}}
        << QStringList{"media/fax.cpp: \"shell/Unit2.h\"", "media/fax.cpp: <app/AppContext.h>"};
    QTest::newRow("pane logic includes widgets") << QList<Planted>{{"sms/Logic.h", {"#include \"widgets/Skin.h\""}}}
                                                 << QStringList{"sms/Logic.h: \"widgets/Skin.h\""};
    QTest::newRow("pane logic includes its own pane's window unit")
        << QList<Planted>{{"sms/Logic.cpp", {"#include \"sms/Unit3.h\"", "#include \"Unit3.h\""}}}
        << QStringList{"sms/Logic.cpp: \"sms/Unit3.h\"", "sms/Logic.cpp: \"Unit3.h\""};
    QTest::newRow("pane logic includes another pane's logic")
        << QList<Planted>{{"sms/Other.cpp", {"#include \"media/VoiceTask.h\""}}}
        << QStringList{"sms/Other.cpp: \"media/VoiceTask.h\""};
    QTest::newRow("header beside registered logic includes a Qt GUI header")
        << QList<Planted>{{"sms/Other.h", {"#include <QImage>", "#include <QFont>"}}}
        << QStringList{"sms/Other.h: <QImage>", "sms/Other.h: <QFont>"};
    QTest::newRow("widgets include a pane, shell and app")
        << QList<Planted>{{"widgets/Bad.cpp",
                           {"#include \"sms/Unit3.h\"", "#include \"shell/Unit1.h\"", "#include \"app/AppContext.h\""}}}
        << QStringList{"widgets/Bad.cpp: \"sms/Unit3.h\"", "widgets/Bad.cpp: \"shell/Unit1.h\"",
                       "widgets/Bad.cpp: \"app/AppContext.h\""};
    QTest::newRow("shell includes a pane and app")
        << QList<Planted>{{"shell/Bad.cpp", {"#include \"contacts/Unit4.h\"", "#include \"app/AppContext.h\""}}}
        << QStringList{"shell/Bad.cpp: \"contacts/Unit4.h\"", "shell/Bad.cpp: \"app/AppContext.h\""};
    QTest::newRow("an include that leaves the source tree")
        << QList<Planted>{{"data/Bad.cpp", {"#include \"../../tests/support/FakeClock.h\""}}}
        << QStringList{"data/Bad.cpp: \"../../tests/support/FakeClock.h\""};
    QTest::newRow("a core file and a pane file at once")
        << QList<Planted>{{"data/Bad.cpp", {"#include \"widgets/Skin.h\""}},
                          {"contacts/Bad.cpp", {"#include \"sms/Unit3.h\""}}}
        << QStringList{"data/Bad.cpp: \"widgets/Skin.h\"", "contacts/Bad.cpp: \"sms/Unit3.h\""};
  }

  void brokenRuleFails() {
    QFETCH(QList<Planted>, planted);
    QFETCH(QStringList, named);
    int code = 0;
    QString output;
    QVERIFY(runCheck(planted, kLogic, &code, &output));
    QVERIFY2(code != 0, qPrintable(output));
    for (const QString& n : named) QVERIFY2(output.contains(n), qPrintable(n + " not named in:\n" + output));
    // Only the planted includes are named: none of the clean tree's files.
    for (const Planted& p : kCleanTree) {
      bool replaced = false;
      for (const Planted& e : planted) replaced = replaced || e.path == p.path;
      if (!replaced) QVERIFY2(!output.contains(p.path + ": "), qPrintable(p.path + " named in:\n" + output));
    }
  }

  // Without the list of the panes' own logic, those files are window units: what logic may not
  // include passes, what a pane may not include still fails.
  void logicIsWhatIsRegistered() {
    int code = -1;
    QString output;
    const QList<Planted> planted = {{"sms/Logic.cpp", {"#include \"widgets/Skin.h\"", "#include <QFont>"}}};
    QVERIFY(runCheck(planted, {}, &code, &output));
    QVERIFY2(code == 0, qPrintable(output));
    QVERIFY(runCheck(planted, kLogic, &code, &output));
    QVERIFY2(
        code != 0 && output.contains("sms/Logic.cpp: \"widgets/Skin.h\"") && output.contains("sms/Logic.cpp: <QFont>"),
        qPrintable(output));
  }
};

QTEST_GUILESS_MAIN(TstLayerCheck)
#include "tst_layer_check.moc"
