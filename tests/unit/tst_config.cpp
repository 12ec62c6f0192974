// The settings file: profile-file semantics in GBK, defaults, the "reg"
// rule, the remembered password, and what a failed write tells the user.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/mount.h>
#include <sys/resource.h>

#include "platform/Gbk.h"
#include "platform/ProtectedData.h"
#include "settings/Config.h"
#include "settings/InstallSettings.h"
#include "support/TempInstall.h"

class TstConfig : public QObject {
  Q_OBJECT

 private:
  static QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

 private Q_SLOTS:
  void defaultsWithoutFile() {
    TempInstall install({{"Hotline", "400-111-2222"}, {"SiteHost", "www.example.cn"}});
    Config c;
    QCOMPARE(c.cop(), QStringLiteral("Parlevo  服务热线：400-111-2222  网站：www.example.cn "));
    QCOMPARE(c.agentcode(), QStringLiteral("LUMEX"));
    QCOMPARE(c.reg(), QStringLiteral("no"));
    QVERIFY(!c.hideSignUp());
    QCOMPARE(c.loginbg(), QStringLiteral("loginbg.bmp"));
    QVERIFY(c.uid().isEmpty());
    QVERIFY(c.rememberedPassword().isEmpty());
    QVERIFY(c.lasttxt().isEmpty());
    QVERIFY(!QFile::exists(install.file("lumex.ini")));  // reading creates nothing
  }

  void gbkRoundTrip() {
    TempInstall install;
    Config c;
    const QString text = QStringLiteral("您好，明天下午三点开会 ABC 123");
    QVERIFY(c.setLasttxt(text));
    const QByteArray raw = readAll(install.file("lumex.ini"));
    QVERIFY(raw.contains(Gbk::encode(QStringLiteral("明天下午"))));
    QVERIFY(!raw.contains(QStringLiteral("明天下午").toUtf8()));
    QCOMPARE(Config().lasttxt(), text);

    // a file written by hand in GBK reads back as text
    install.writeFile("lumex.ini", Gbk::encode(QStringLiteral("[config]\r\ncop=融合通信 热线\r\n")));
    QCOMPARE(Config().cop(), QStringLiteral("融合通信 热线"));
  }

  void profileSemantics_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("case-insensitive names") << QByteArray("[CONFIG]\nAgentCode=ABC\n") << "config"
                                            << "agentcode"
                                            << "ABC";
    QTest::newRow("trimmed value") << QByteArray("[config]\n  agentcode =   XY Z  \n") << "config"
                                   << "agentcode"
                                   << "XY Z";
    QTest::newRow("quoted value") << QByteArray("[config]\nagentcode=\" spaced \"\n") << "config"
                                  << "agentcode"
                                  << " spaced ";
    QTest::newRow("other section") << QByteArray("[login]\nagentcode=ABC\n") << "config"
                                   << "agentcode"
                                   << "LUMEX";
    QTest::newRow("missing key") << QByteArray("[config]\ncop=x\n") << "config"
                                 << "agentcode"
                                 << "LUMEX";
    QTest::newRow("CRLF and blank lines") << QByteArray("\r\n[ config ]\r\n\r\nagentcode=Q\r\n") << "config"
                                          << "agentcode"
                                          << "Q";
    QTest::newRow("comment line") << QByteArray("[config]\n;agentcode=no\nagentcode=yes\n") << "config"
                                  << "agentcode"
                                  << "yes";
    QTest::newRow("UTF-8 byte order mark before the first section")
        << QByteArray("\xEF\xBB\xBF[config]\r\nagentcode=ABC\r\n") << "config"
        << "agentcode"
        << "ABC";
  }
  void profileSemantics() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    TempInstall install;
    install.writeFile("lumex.ini", file);
    QCOMPARE(IniFile(install.file("lumex.ini")).readString(section, key, QStringLiteral("LUMEX")), expected);
  }

  void writeCreatesAndReplaces() {
    TempInstall install;
    install.writeFile("lumex.ini", "; branding\r\n[config]\r\ncop=Title\r\n[ui]\r\nloginbg=bg.bmp\r\n");
    IniFile ini(install.file("lumex.ini"));
    QVERIFY(ini.writeString("CONFIG", "LastTxt", "one"));
    QVERIFY(ini.writeString("config", "lasttxt", "two"));  // same key, other case: replaced
    QVERIFY(ini.writeString("login", "uid", "alice"));     // new section appended
    QCOMPARE(ini.readString("config", "lasttxt"), QStringLiteral("two"));
    QCOMPARE(ini.readString("config", "cop"), QStringLiteral("Title"));
    QCOMPARE(ini.readString("ui", "loginbg"), QStringLiteral("bg.bmp"));
    QCOMPARE(ini.readString("login", "uid"), QStringLiteral("alice"));
    // one line per key, other lines and sections kept in place, CRLF line ends
    QCOMPARE(readAll(install.file("lumex.ini")),
             QByteArray("; branding\r\n[config]\r\ncop=Title\r\nlasttxt=two\r\n[ui]\r\nloginbg=bg.bmp\r\n"
                        "[login]\r\nuid=alice\r\n"));
  }

  // A write touches the line of its key only: bytes that are not GBK elsewhere (a UTF-8
  // title, a lone LF, no line break at the end) stay byte for byte; an over-long value
  // is read only up to its bound.
  void writeKeepsOtherBytes() {
    TempInstall install;
    const QByteArray head = "[config]\r\ncop=" + QStringLiteral("融合通信").toUtf8() + "\r\nagentcode=\xff\xfe\x80\n";
    const QByteArray tail = "[ui]\r\nloginbg=" + QByteArray(100000, 'b');
    install.writeFile("lumex.ini", head + "lasttxt=old\r\n" + tail);
    Config c;
    QCOMPARE(c.loginbg().size(), IniFile::kMaxValueLength);
    QVERIFY(c.setLasttxt(QStringLiteral("新的")));
    QCOMPARE(readAll(install.file("lumex.ini")),
             head + "lasttxt=" + Gbk::encode(QStringLiteral("新的")) + "\r\n" + tail);
    QVERIFY(c.setUid(QStringLiteral("alice")));
    QCOMPARE(readAll(install.file("lumex.ini")),
             head + "lasttxt=" + Gbk::encode(QStringLiteral("新的")) + "\r\n" + tail + "\r\n[login]\r\nuid=alice\r\n");
    QCOMPARE(Config().lasttxt(), QStringLiteral("新的"));
  }

  void multiLineTextKeepsFirstLine() {
    TempInstall install;
    Config c;
    QVERIFY(c.setLasttxt(QStringLiteral("第一行\r\n第二行")));
    QCOMPARE(Config().lasttxt(), QStringLiteral("第一行"));
  }

  // A write that fails says which file and why. Root writes past permission bits, so the
  // files are made unwritable by what stands in their place.
  void failedWriteIsReported_data() {
    QTest::addColumn<QString>("setup");  // what stands in the way
    QTest::addColumn<QString>("file");   // the file named, relative to the installation
    QTest::addColumn<QString>("message");
    QTest::newRow("settings file under a plain file") << "plain notadir"
                                                      << "notadir/lumex.ini"
                                                      << "无法保存设置文件“%1”：Not a directory";
    QTest::newRow("settings file name held by a folder") << "folder lumex.ini"
                                                         << "lumex.ini"
                                                         << "无法保存设置文件“%1”：这个名字被一个文件夹占用";
    QTest::newRow("settings file of too many lines")
        << "lines 70000"
        << "lumex.ini"
        << "无法保存设置文件“%1”：文件过大（超过 16 MiB 或 65536 行），不是设置文件";
    QTest::newRow("key file name held by a folder") << "folder keys/user.key"
                                                    << "keys/user.key"
                                                    << "无法保存密码密钥文件“%1”：Filename refers to a directory";
    QTest::newRow("key file under a plain file") << "plain keys"
                                                 << "keys/user.key"
                                                 << "无法保存密码密钥文件“%1”：Not a directory";
    QTest::newRow("key file of the wrong length") << "key abc"
                                                  << "keys/user.key"
                                                  << "密码密钥文件“%1”已损坏：长度为 3 字节，应为 32 字节";
  }
  void failedWriteIsReported() {
    QFETCH(QString, setup);
    QFETCH(QString, file);
    QFETCH(QString, message);
    TempInstall install;
    const QString what = setup.section(' ', 0, 0);
    const QString arg = setup.section(' ', 1);
    if (what == "plain") install.writeFile(arg, "x");
    if (what == "folder") QVERIFY(QDir(install.path()).mkpath(arg));
    if (what == "lines") install.writeFile(file, QByteArray("[config]\n") + QByteArray("a=1\n").repeated(arg.toInt()));
    if (what == "key") {
      QVERIFY(QDir(install.path()).mkpath("keys"));
      install.writeFile("keys/user.key", arg.toLatin1());
    }
    const bool keyFile = file.startsWith("keys/");
    if (keyFile) ProtectedData::setKeyFilePath(install.file(file));
    Config c(keyFile ? install.file("lumex.ini") : install.file(file));
    const bool written = keyFile ? c.setRememberedPassword("pw1") : c.setLasttxt("x");
    QVERIFY(!written);
    QCOMPARE(c.lastError(), message.arg(install.file(file)));
    // A password that cannot be protected is never stored in another form instead.
    if (keyFile) QVERIFY(!QFileInfo::exists(install.file("lumex.ini")));
  }

  // A file saved by an editor as UTF-8 with a byte order mark is read and written as
  // UTF-8; the mark stays where it is.
  void utf8FileWithByteOrderMark() {
    TempInstall install;
    const QByteArray head = "\xEF\xBB\xBF[config]\r\ncop=" + QStringLiteral("融合通信").toUtf8() + "\r\n";
    install.writeFile("lumex.ini", head);
    Config c;
    QCOMPARE(c.cop(), QStringLiteral("融合通信"));
    QVERIFY(c.setLasttxt(QStringLiteral("新的")));
    QCOMPARE(readAll(install.file("lumex.ini")), head + "lasttxt=" + QStringLiteral("新的").toUtf8() + "\r\n");
    QCOMPARE(Config().lasttxt(), QStringLiteral("新的"));
  }

  // The text kept at exit is cut at its bound, never in the middle of a character.
  void lasttxtIsBounded_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    const QString face = QStringLiteral("\U0001F600");  // two UTF-16 units
    QTest::newRow("long text") << QString(50000, QChar(u'字')) << QString(Config::kMaxLasttxt, QChar(u'字'));
    QTest::newRow("at the bound") << QString(Config::kMaxLasttxt, QChar(u'a'))
                                  << QString(Config::kMaxLasttxt, QChar(u'a'));
    QTest::newRow("pair across the bound")
        << QString(Config::kMaxLasttxt - 1, QChar(u'a')) + face + "b" << QString(Config::kMaxLasttxt - 1, QChar(u'a'));
  }
  void lasttxtIsBounded() {
    QFETCH(QString, text);
    QFETCH(QString, kept);
    TempInstall install;
    QVERIFY(Config().setUid(QStringLiteral("alice")));
    QVERIFY(Config().setLasttxt(text));
    QCOMPARE(Config().lasttxt(), kept);
    QVERIFY(QFileInfo(install.file("lumex.ini")).size() < 2 * Config::kMaxLasttxt + 100);
    QCOMPARE(Config().uid(), QStringLiteral("alice"));
  }

  // A file grown huge by one line (a message text kept by an older version) still gives
  // its other keys; the write that replaces that line makes it small again, and a long
  // line of another key is copied over byte for byte.
  void hugeLineDoesNotHideTheFile() {
    TempInstall install;
    const QByteArray comment = "; " + QByteArray(20 << 20, 'c');
    const QByteArray head = "[login]\r\nuid=alice\r\n" + comment + "\r\n[config]\r\n";
    const QByteArray tail = "\r\ncop=T\r\n[ui]\r\nloginbg=bg.bmp";
    install.writeFile("lumex.ini", head + "lasttxt=" + QByteArray(30 << 20, 'x') + tail);
    Config c;
    QCOMPARE(c.uid(), QStringLiteral("alice"));
    QCOMPARE(c.cop(), QStringLiteral("T"));
    QCOMPARE(c.loginbg(), QStringLiteral("bg.bmp"));
    QCOMPARE(c.lasttxt(), QString(IniFile::kMaxValueLength, QChar(u'x')));
    QVERIFY2(c.setLasttxt(QStringLiteral("short")), qPrintable(c.lastError()));
    QCOMPARE(readAll(install.file("lumex.ini")), head + "lasttxt=short" + tail);
    QCOMPARE(Config().lasttxt(), QStringLiteral("short"));
  }

  // A write that cannot be completed (a full disk; a file larger than the process may
  // write) keeps the old file whole, leaves no temporary file and says why.
  void failedWriteKeepsOldFile_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full tmpfs") << "tmpfs"
                                << "No space left on device";
    QTest::newRow("file size limit") << "fsize"
                                     << "File too large";
  }
  void failedWriteKeepsOldFile() {
    QFETCH(QString, how);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + "/data";
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/lumex.ini";
    {
      Config c(path);
      QVERIFY(c.setUid(QStringLiteral("alice")));
      QVERIFY(c.setLasttxt(QStringLiteral("old text")));
    }
    const QByteArray before = readAll(path);

    struct Undo {
      QString mounted;
      rlimit limit{};
      bool limited = false;
      ~Undo() {
        if (limited) setrlimit(RLIMIT_FSIZE, &limit);
        if (!mounted.isEmpty()) umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
      }
    } undo;
    if (how == "tmpfs") {
      // the folder is replaced by a small tmpfs holding the same file, then filled up
      if (mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP(qPrintable("mount -t tmpfs is refused here (" + QString::fromLocal8Bit(strerror(errno)) +
                         "); the file size limit row covers the failed write"));
      undo.mounted = folder;
      QFile copy(path);
      QVERIFY(copy.open(QIODevice::WriteOnly));
      QCOMPARE(copy.write(before), before.size());
      copy.close();
      QFile filler(folder + "/filler");
      QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
      const QByteArray block(4096, 'f');
      while (filler.write(block) == block.size()) {
      }
      filler.close();
    } else {
      std::signal(SIGXFSZ, SIG_IGN);
      QCOMPARE(getrlimit(RLIMIT_FSIZE, &undo.limit), 0);
      rlimit small = undo.limit;
      small.rlim_cur = rlim_t(before.size() + 100);
      QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
      undo.limited = true;
    }

    Config c(path);
    QVERIFY(!c.setLasttxt(QString(6000, QChar(u'x'))));
    QCOMPARE(c.lastError(), QStringLiteral("无法保存设置文件“%1”：%2").arg(path, reason));
    QCOMPARE(readAll(path), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter("lumex.ini"), QStringList{"lumex.ini"});
    QCOMPARE(Config(path).uid(), QStringLiteral("alice"));
    QCOMPARE(Config(path).lasttxt(), QStringLiteral("old text"));
  }

  void regRule_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("yes") << "yes" << true;
    QTest::newRow("blanks around") << "  yes  " << true;
    QTest::newRow("capitals") << "YES" << false;
    QTest::newRow("no") << "no" << false;
    QTest::newRow("longer word") << "yes!" << false;
    QTest::newRow("empty") << "" << false;
  }
  void regRule() {
    QFETCH(QString, value);
    QFETCH(bool, hidden);
    TempInstall install;
    install.writeFile("lumex.ini", "[config]\r\nreg=\"" + value.toUtf8() + "\"\r\n");
    QCOMPARE(Config().hideSignUp(), hidden);
  }

  void rememberedPasswordIsProtected() {
    TempInstall install;
    Config c;
    QVERIFY(c.setRememberedPassword(QStringLiteral("s3cret&密码")));
    const QByteArray raw = readAll(install.file("lumex.ini"));
    QVERIFY(!raw.contains("s3cret"));
    QCOMPARE(Config().rememberedPassword(), QStringLiteral("s3cret&密码"));
    QCOMPARE(int(QFile::permissions(ProtectedData::keyFilePath()) &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)),
             0);

    // forgetting leaves the key present and empty
    QVERIFY(c.setRememberedPassword(QString()));
    QVERIFY(readAll(install.file("lumex.ini")).contains("pwd=\r\n"));
    QVERIFY(Config().rememberedPassword().isEmpty());
  }

  // Team mode is off until asked for; its password never reaches the file in the clear, and
  // one written there by hand is not taken.
  void teamSettings() {
    TempInstall install;
    QVERIFY(!Config().team().enabled);
    QCOMPARE(Config().team().port, 5432);
    QVERIFY(!Config().team().desk.isEmpty());  // the computer's name

    Config::TeamConfig t;
    t.enabled = true;
    t.host = QStringLiteral(" db.office.example ");
    t.port = 6543;
    t.database = QStringLiteral("team");
    t.user = QStringLiteral("desk");
    t.password = QStringLiteral("Team&密码=1");
    t.caFile = QStringLiteral("/etc/office-ca.crt");
    t.desk = QStringLiteral("前台");
    QVERIFY(Config().setTeam(t));
    const QByteArray raw = readAll(install.file("lumex.ini"));
    QVERIFY(!raw.contains("Team&"));
    QVERIFY(!raw.contains(Gbk::encode(QStringLiteral("Team&密码=1"))));
    const Config::TeamConfig back = Config().team();
    QVERIFY(back.enabled);
    QCOMPARE(back.host, QStringLiteral("db.office.example"));
    QCOMPARE(back.port, 6543);
    QCOMPARE(back.database, t.database);
    QCOMPARE(back.user, t.user);
    QCOMPARE(back.password, t.password);
    QCOMPARE(back.caFile, t.caFile);
    QCOMPARE(back.desk, t.desk);
    // The remembered login password is a separate value.
    QVERIFY(Config().rememberedPassword().isEmpty());

    install.writeFile("lumex.ini", "[team]\r\nenabled=yes\r\nport=99999\r\npwd=cleartext\r\n");
    QCOMPARE(Config().team().password, QString());
    QCOMPARE(Config().team().port, 5432);
  }

  void legacyClearTextPassword_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain word") << "oldpass1";
    QTest::newRow("valid base64 but not ours") << "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXoxMjM0NTY3ODkwYWJjZA==";
    QTest::newRow("digits") << "123456";
  }
  void legacyClearTextPassword() {
    QFETCH(QString, stored);
    TempInstall install;
    install.writeFile("lumex.ini", "[login]\r\nuid=alice\r\npwd=" + stored.toUtf8() + "\r\n");
    QCOMPARE(Config().rememberedPassword(), stored);
    // the next remembered login replaces it with the protected form
    QVERIFY(Config().setRememberedPassword(stored));
    QVERIFY(!readAll(install.file("lumex.ini")).contains("pwd=" + stored.toUtf8() + "\r\n"));
    QCOMPARE(Config().rememberedPassword(), stored);
  }
};

QTEST_GUILESS_MAIN(TstConfig)
#include "tst_config.moc"
