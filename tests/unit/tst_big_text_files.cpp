// Text files far larger than any list the program takes, read with bounded memory: each
// reader runs in a child process (helpers/text_file_child) whose address space is capped
// at 600 MB, on files of about 200 MB made here - one line without a break, many short
// lines, many lines of 4,000 characters - and on a file of exactly a million numbers. A
// file past a limit ends with the message that names it and the limit and nothing taken
// or stored; the million numbers are all read under the same cap.
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The child helper sits in the build's binary folder named by VESKO_BIN_DIR; initTestCase fails at
// once if it is missing there or is not executable.
const QString kChild = QStringLiteral(VESKO_BIN_DIR "/text_file_child");
// 600 << 20 is 629,145,600 bytes, the address-space cap the child gets as its first argument.
constexpr qint64 kCapBytes = qint64(600) << 20;
// 200 << 20 is 209,715,200 bytes for each generated file, a third of the cap.
constexpr qint64 kFileBytes = qint64(200) << 20;

}  // namespace

class TstBigTextFiles : public QObject {
  Q_OBJECT

  QTemporaryDir dir;

  // `bytes` repeated (and cut) to `size` bytes.
  bool writeRepeated(const QString& name, const QByteArray& unit, qint64 size) {
    // The block grows one whole unit at a time until it reaches 1 MiB; for the 12-byte units that
    // is 87,382 units, or 1,048,584 bytes.
    QByteArray block;
    while (block.size() < (1 << 20)) block += unit;
    block.truncate(block.size() - block.size() % unit.size());
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly)) return false;
    // Whole blocks are written and the last write is cut to what is left. 199 blocks make
    // 208,668,216 bytes and the last write is 1,046,984, so a file of 12-byte units ends in 8
    // bytes of a cut unit with no separator after it.
    for (qint64 left = size; left > 0; left -= block.size())
      if (f.write(block.constData(), qMin<qint64>(left, block.size())) < 0) return false;
    return true;
  }

 private Q_SLOTS:
  void initTestCase() {
#if defined(__SANITIZE_ADDRESS__)
    // A skip in initTestCase skips every row of the case.
    QSKIP("AddressSanitizer reserves more address space than the cap allows");
#endif
    QVERIFY(QFileInfo(kChild).isExecutable());
    QVERIFY(dir.isValid());
    // There are commas only and no line break, so the first line is the whole file.
    QVERIFY(writeRepeated(QStringLiteral("one-line.csv"), "13800000000,", kFileBytes));
    // At twelve bytes a line this gives 209715200 / 12, about 17.5 million lines, far past a
    // million.
    QVERIFY(writeRepeated(QStringLiteral("many-lines.csv"), "13800000000\n", kFileBytes));
    // Each 4,000-character line stays within 4,096 characters, so only the 100,000,000-character
    // total can stop these readers.
    QVERIFY(writeRepeated(QStringLiteral("wide-lines.csv"), QByteArray(4000, '7') + '\n', kFileBytes));
    QFile million(dir.filePath(QStringLiteral("million.txt")));
    QVERIFY(million.open(QIODevice::WriteOnly));
    QByteArray numbers;
    // Exactly 1,000,000 CRLF lines of 13 bytes, 13,000,000 bytes, are built in this process, which
    // runs without the cap.
    for (int i = 0; i < 1000000; ++i) numbers += QByteArray::number(13000000000LL + i) + "\r\n";
    QCOMPARE(million.write(numbers), numbers.size());
  }

  void readUnderAddressSpaceCap_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("taken");
    QTest::addColumn<qint64>("stored");
    // The three one-line rows share this text and differ only in the ending: 未载入 for the lines
    // reader and 未导入 for the two import readers.
    const QString lineTooLong = QStringLiteral("文件过大：“one-line.csv” 第 1 行超过 4096 个字符");
    QTest::newRow("one line, numbers box") << "one-line.csv"
                                           << "lines" << lineTooLong + QStringLiteral("，未载入") << 0LL << 0LL;
    QTest::newRow("one line, number import") << "one-line.csv"
                                             << "numbers" << lineTooLong + QStringLiteral("，未导入") << 0LL << 0LL;
    QTest::newRow("one line, address book") << "one-line.csv"
                                            << "contacts" << lineTooLong + QStringLiteral("，未导入") << 0LL << 0LL;
    QTest::newRow("short lines, numbers box")
        << "many-lines.csv"
        << "lines" << QStringLiteral("文件过大：“many-lines.csv” 超过 1000000 个号码，未载入") << 0LL << 0LL;
    QTest::newRow("short lines, number import")
        << "many-lines.csv"
        << "numbers" << QStringLiteral("文件过大：“many-lines.csv” 超过 1000000 行，未导入") << 0LL << 0LL;
    QTest::newRow("short lines, address book")
        << "many-lines.csv"
        << "contacts" << QStringLiteral("文件过大：“many-lines.csv” 超过 1000000 行，未导入") << 0LL << 0LL;
    QTest::newRow("wide lines, numbers box")
        << "wide-lines.csv"
        << "lines" << QStringLiteral("文件过大：“wide-lines.csv” 超过 100000000 个字符，未载入") << 0LL << 0LL;
    QTest::newRow("wide lines, number import")
        << "wide-lines.csv"
        << "numbers" << QStringLiteral("文件过大：“wide-lines.csv” 超过 100000000 个字符，未导入") << 0LL << 0LL;
    QTest::newRow("wide lines, address book")
        << "wide-lines.csv"
        << "contacts" << QStringLiteral("文件过大：“wide-lines.csv” 超过 100000000 个字符，未导入") << 0LL << 0LL;
    // The expected message is empty: the lines reader takes all million numbers without a message.
    QTest::newRow("a million numbers, numbers box") << "million.txt"
                                                    << "lines" << QString() << 1000000LL << 0LL;
    QTest::newRow("a million numbers, number import")
        << "million.txt"
        << "numbers" << QStringLiteral("数据导入成功!\n导入 999999 条，跳过 0 条（不是号码），其中重复 0 条。")
        << 999999LL << 0LL;
  }
  void readUnderAddressSpaceCap() {
    QFETCH(QString, file);
    QFETCH(QString, reader);
    QFETCH(QString, message);
    QFETCH(qint64, taken);
    QFETCH(qint64, stored);
    // The arguments come in the order the child reads them: the cap, the reader name, the file to
    // read and the temporary folder.
    QProcess child;
    child.start(kChild, {QString::number(kCapBytes), reader, dir.filePath(file), dir.path()});
    // Each row gets two minutes; this check also fails when the child could not be started.
    QVERIFY(child.waitForFinished(120000));
    const QString err = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QStringLiteral("the reader ended (exit %1): %2").arg(child.exitCode()).arg(err)));
    // Each stdout line of the form key=value becomes an entry. Lines without '=', or starting with
    // it, are dropped, and a key seen twice keeps its last value.
    QHash<QString, QString> report;
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(u'\n')) {
      const qsizetype eq = line.indexOf(u'=');
      if (eq > 0) report.insert(line.left(eq), line.mid(eq + 1));
    }
    // The child writes a line break inside the message as "\\n".
    QCOMPARE(report.value(QStringLiteral("message")).replace(QStringLiteral("\\n"), QStringLiteral("\n")), message);
    // The child's ok flag must be "0" exactly when the message is a size refusal and "1"
    // otherwise, including for the empty message.
    QCOMPARE(report.value(QStringLiteral("ok")), message.startsWith(QStringLiteral("文件过大")) ? "0" : "1");
    QCOMPARE(report.value(QStringLiteral("taken")).toLongLong(), taken);
    QCOMPARE(report.value(QStringLiteral("stored")).toLongLong(), stored);
    // The peaks are printed for the log only; no bound on them is checked here.
    qInfo("%s %s: address space peak %s kB, resident peak %s kB", qPrintable(reader), qPrintable(file),
          qPrintable(report.value(QStringLiteral("vm_peak_kb"))),
          qPrintable(report.value(QStringLiteral("rss_peak_kb"))));
  }
};

// No QApplication is made; the readers run in the child process.
QTEST_GUILESS_MAIN(TstBigTextFiles)
#include "tst_big_text_files.moc"
