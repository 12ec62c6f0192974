// The numbers box's compact lines: after every kind of edit the lines read back as a
// plain list of strings edited the same way would, and the counts kept along the way
// equal the rules counted over the whole text (NumberList::count, CostPreview::sendable,
// the line count of the other panes).
#include <QTemporaryDir>
#include <QtTest>

#include "account/CostPreview.h"
#include "data/NumberLines.h"
#include "data/NumberList.h"
#include "data/TextFileReader.h"

namespace {

// One edit of both the compact lines and a reference list.
struct Edit {
  qsizetype first;
  qsizetype count;
  QStringList with;
};

void apply(QStringList& ref, const Edit& e) {
  ref.remove(e.first, e.count);
  for (qsizetype i = 0; i < e.with.size(); ++i) ref.insert(e.first + i, e.with.at(i));
}

QStringList numbers(int n, qint64 from, int step = 1) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << QString::number(from + qint64(i) * step);
  return out;
}

void checkCounts(const NumberLines& lines, const QStringList& ref) {
  QCOMPARE(lines.size(), ref.size());
  QCOMPARE(lines.toList(), ref);
  const QString text = ref.join(u'\n');
  QCOMPARE(lines.text(), text);
  QCOMPARE(lines.entries(), NumberList::count(text));
  const CostPreview::Sendable s = CostPreview::sendable(text);
  QCOMPARE(lines.sendable(), s.entries);
  QCOMPARE(lines.repeats(), s.repeats);
  QCOMPARE(lines.countedLines(), qint64(ref.size() - (ref.back().isEmpty() ? 1 : 0)));
}

}  // namespace

Q_DECLARE_METATYPE(Edit)

class TestNumberLines : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // A start (several blocks long or one line) and a series of edits across and inside
  // blocks; the counts checked after each edit.
  void editsKeepCounts_data() {
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<QList<Edit>>("edits");
    const QStringList big = numbers(3000, 13800000000);
    QTest::newRow("type a digit, then take it back")
        << big << QList<Edit>{{1500, 1, {"138000015005"}}, {1500, 1, {"1380000150050"}}, {1500, 1, {"13800001500"}}};
    QTest::newRow("a repeat made and undone") << big << QList<Edit>{{10, 1, {"13800002000"}}, {10, 1, {"13800000010"}}};
    QTest::newRow("lines split and joined across blocks")
        << big << QList<Edit>{{511, 2, {"13800000511", "", "13800000512"}}, {511, 3, {"1380000051113800000512"}}};
    QTest::newRow("a block's worth removed, then many added")
        << big << QList<Edit>{{100, 1200, {"13900000000"}}, {50, 1, numbers(2500, 13700000000)}};
    QTest::newRow("separators, quotes and blanks")
        << QStringList{"13800000000", "1380000000"}
        << QList<Edit>{{0, 1, {"138 0000 0000, 13800000000"}},
                       {1, 1, {"\"13800000000", "13900000000\"", "a'bcdefghij"}},
                       {0, 4, {"  ", "13800000000,,", "abcdefghijk", "abcdefghijk"}}};
    QTest::newRow("everything replaced by the empty box") << big << QList<Edit>{{0, 3000, {QString()}}};
    QTest::newRow("non-ASCII lines") << QStringList{"张三 13800000000", "13800000000"}
                                     << QList<Edit>{{1, 1, {"１３８００００００００", "13800000000"}}};
    QTest::newRow("a large paste (counted anew)")
        << numbers(10, 13800000000) << QList<Edit>{{5, 1, numbers(60000, 13600000000)}, {0, 60000, {"1"}}};
  }
  void editsKeepCounts() {
    QFETCH(QStringList, start);
    QFETCH(QList<Edit>, edits);
    NumberLines lines = NumberLines::fromLines(start);
    QStringList ref = start;
    checkCounts(lines, ref);
    for (const Edit& e : edits) {
      lines.replace(e.first, e.count, e.with);
      apply(ref, e);
      checkCounts(lines, ref);
    }
  }

  // Text added at the end (the sent log's comma lists, other panes' numbers), and a file's
  // lines appended to a box with and without a final line break.
  void appending_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("added");
    QTest::addColumn<bool>("commas");
    QTest::addColumn<QString>("expected");
    QTest::newRow("comma list onto a line")
        << "13800000000"
        << "13900000000,13900000001" << true << "1380000000013900000000\n13900000001";
    QTest::newRow("after a final break") << "13800000000\n"
                                         << "13900000000\r\n13900000001" << false
                                         << "13800000000\n13900000000\n13900000001";
    QTest::newRow("into the empty box") << ""
                                        << "13900000000\r13900000000\n"
                                        << false << "13900000000\n13900000000\n";
  }
  void appending() {
    QFETCH(QString, box);
    QFETCH(QString, added);
    QFETCH(bool, commas);
    QFETCH(QString, expected);
    NumberLines lines = NumberLines::fromText(box);
    lines.appendText(added, commas);
    checkCounts(lines, expected.split(u'\n'));
  }
  void appendLines() {
    for (const QString box : {QStringLiteral("13800000000\n"), QStringLiteral("13800000000"), QString()}) {
      NumberLines lines = NumberLines::fromText(box);
      lines.appendLines(NumberLines::fromLines(numbers(1000, 13800000000)));
      QStringList ref = numbers(1000, 13800000000);
      if (!box.isEmpty()) ref.prepend(QStringLiteral("13800000000"));
      checkCounts(lines, ref);
      QCOMPARE(lines.repeats(), box.isEmpty() ? 0 : 1);
    }
  }

  // Removing duplicates: the same lines as the list rule, counts right, for digit lines
  // (by keys) and others.
  void distinct_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("digits") << (numbers(2000, 13800000000, 3) + numbers(2000, 13800000000, 2) + QStringList{""});
    QTest::newRow("digits with an empty line") << QStringList{"13800000002", "", "13800000001", "13800000002", "5"};
    QTest::newRow("letters") << QStringList{"b13800000000", "A13800000000", "a13800000000", "b13800000000"};
    QTest::newRow("only a final break") << QStringList{"", ""};
    QTest::newRow("lengths around the sendable and the key's limits") << QStringList{
        "1234567890123456", "123456789", "1234567890", "123456789012", "1234567890123", "1234567890", "0"};
    QTest::newRow("seventeen digits") << QStringList{"12345678901234567", "13800000000", "12345678901234567"};
  }
  void distinct() {
    QFETCH(QStringList, lines);
    const NumberLines box = NumberLines::fromLines(lines);
    QStringList rule = lines;
    if (rule.size() > 1 && rule.back().isEmpty()) rule.removeLast();
    rule = NumberList::distinctLines(rule);
    const NumberLines out = box.distinct();
    if (rule.isEmpty() || rule == QStringList{QString()}) {
      QVERIFY(out.isEmpty());
      return;
    }
    checkCounts(out, rule);
  }

  // A number file read for the box gives the lines (and the refusals) of the list rule's
  // reader, whichever way it is read: ASCII cut in two halves, or decoded.
  void readsAsTheListRule_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one number, no break") << QByteArray("13800000000");
    QTest::newRow("\\r\\n at the middle") << QByteArray("138000\r\n139000\r\n137000\r\n");
    QTest::newRow("lone \\r and blank lines") << QByteArray("1\r\r2\n\n3\r\n\r4");
    QTest::newRow("GBK") << QByteArray("\xd5\xc5\xc8\xfd 13800000000\r\n13900000000\r\n");
    QTest::newRow("a line too long") << (QByteArray("13800000000\n") + QByteArray(5000, '1') + "\n13900000000");
    QByteArray many;
    for (int i = 0; i < 5000; ++i) many += QByteArray::number(13800000000LL + i % 3000) + (i % 2 ? "\r\n" : "\n");
    QTest::newRow("5000 numbers, repeats") << many;
    QTest::newRow("lines of every kind") << QByteArray(
        "138 0000 0000\n13800000000,13900000000\n'13700000000\n123456789\n1234567890123\n"
        "12345678901234567\n1380000000a\n \n13800000000\n");
    // The reader takes the file a MiB at a time: a "\r\n" and a number cut by that edge.
    auto across = [](qsizetype at, const QByteArray& piece) {
      QByteArray b;
      while (b.size() < at) b += "13800000000\n";
      b.truncate(at);
      b += piece;
      for (int i = 0; i < 100; ++i) b += "13900000000\n";
      return b;
    };
    QTest::newRow("\\r\\n across the read edge") << across((1 << 20) - 1, "\r\n13600000000\n");
    QTest::newRow("a number across the read edge") << across((1 << 20) - 5, "\n13600000000\r\n");
    // From 4 MiB on two threads read a half each, cut after a "\n" near the middle.
    QByteArray halves;
    for (int i = 0; halves.size() < (5 << 20); ++i)
      halves += QByteArray::number(13800000000LL + i % 70000) + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    halves += "13700000000";
    QTest::newRow("two readers, every kind of break") << halves;
    QByteArray tooMany;
    for (int i = 0; i <= TextLimits::kLines; ++i) tooMany += "1234\n";
    QTest::newRow("two readers, a line over the limit") << tooMany;
    tooMany.chop(5);
    QTest::newRow("two readers, at the limit") << tooMany;
  }
  void readsAsTheListRule() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbers.txt"));
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    const NumberList::FileLines rule = NumberList::readLinesFile(path);
    const NumberFile read = ReadNumberFile(path);
    QCOMPARE(read.ok, rule.ok);
    QCOMPARE(read.tooLarge, rule.tooLarge);
    QCOMPARE(read.error, rule.error);
    if (!rule.ok) return;
    checkCounts(read.lines, rule.lines.isEmpty() ? QStringList{QString()} : rule.lines);
  }
};

QTEST_GUILESS_MAIN(TestNumberLines)
#include "tst_number_lines.moc"
