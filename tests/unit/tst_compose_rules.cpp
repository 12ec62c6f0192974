// The rules behind the compose pane: message normalisation and counters, the long-message
// question, the number-list splitting rule and its counts, the one-number entry, removing
// duplicates and reading a number file.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include "data/NumberList.h"
#include "data/TextFileReader.h"
#include "data/TextSheet.h"
#include "platform/Gbk.h"
#include "sms/MessageText.h"
#include "support/ChunkEnd.h"

namespace {

// Only U+0020 blanks are removed; tabs and line breaks stay, so "138\t139" still splits on its
// tab.
QString noBlanks(QString text) {
  return text.remove(u' ');
}

}  // namespace

// Each slot with a _data partner runs once per row added there, and the slots share no state.
class TstComposeRules : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // --- Message text -------------------------------------------------------------------
  void normalise_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");      // what the box holds
    QTest::addColumn<QString>("outgoing");  // what is sent, counted and stored
    // The box keeps blanks at both ends while the text is typed; only the outgoing form trims
    // them.
    QTest::newRow("blanks at both ends") << QStringLiteral("  hello \t") << QStringLiteral("  hello \t")
                                         << QStringLiteral("hello");
    QTest::newRow("blank typed at the end")
        << QStringLiteral("Shop ") << QStringLiteral("Shop ") << QStringLiteral("Shop");
    QTest::newRow("blank inside kept") << QStringLiteral("a b") << QStringLiteral("a b") << QStringLiteral("a b");
    // Single quotes become double quotes in the box as well as in the outgoing text.
    QTest::newRow("single quote") << QStringLiteral("it's 'x'") << QStringLiteral("it\"s \"x\"")
                                  << QStringLiteral("it\"s \"x\"");
    // LF, CRLF and a lone CR are each removed without a replacement, so the text on either side
    // joins.
    QTest::newRow("line breaks removed") << QStringLiteral("a\nb\r\nc\rd") << QStringLiteral("abcd")
                                         << QStringLiteral("abcd");
    QTest::newRow("only a line break") << QStringLiteral("\n") << QString() << QString();
    // The break goes first, which leaves "ab " in the box; trimming for sending then gives "ab".
    QTest::newRow("break then blank at the end")
        << QStringLiteral("ab\n ") << QStringLiteral("ab ") << QStringLiteral("ab");
    QTest::newRow("chinese untouched") << QStringLiteral("您好，世界") << QStringLiteral("您好，世界")
                                       << QStringLiteral("您好，世界");
    QTest::newRow("already normal") << QStringLiteral("x\"y") << QStringLiteral("x\"y") << QStringLiteral("x\"y");
  }
  void normalise() {
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QTEST(MessageText::normalise(text), "kept");
    // A second pass changes nothing: the box settles after one rewrite.
    QCOMPARE(MessageText::normalise(kept), kept);
    QTEST(MessageText::outgoing(text), "outgoing");
  }

  void unsendable_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lost");  // the characters named, each once
    QTest::addColumn<QString>("sent");  // the text as the gateway gets it
    QTest::newRow("plain") << QStringLiteral("Shop now \"VIP\" ?") << QString() << QStringLiteral("Shop now \"VIP\" ?");
    QTest::newRow("chinese and full-width")
        << QStringLiteral("您好，【通知】￥5") << QString() << QStringLiteral("您好，【通知】￥5");
    // A single '?' stands for the emoji although it takes two UTF-16 units, and the emoji is named
    // in the lost list.
    QTest::newRow("emoji") << QStringLiteral("hi 😀!") << QStringLiteral("😀") << QStringLiteral("hi ?!");
    // The lost list names each character once, in the order first met, while every occurrence
    // becomes '?' in the sent text, giving three question marks.
    QTest::newRow("twice, and another") << QStringLiteral("😀a😀한") << QStringLiteral("😀한") << QStringLiteral("?a??");
    // Lying inside the Basic Multilingual Plane is not enough: these Hangul characters have no GBK
    // code, so they are lost.
    QTest::newRow("outside GBK, inside the BMP")
        << QStringLiteral("한국") << QStringLiteral("한국") << QStringLiteral("??");
  }
  void unsendable() {
    QFETCH(QString, text);
    QTEST(MessageText::unsendable(text), "lost");
    QTEST(MessageText::asSent(text), "sent");
  }

  void counters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("characters");
    QTest::addColumn<int>("billed");
    QTest::addColumn<QString>("note");  // "-" when the note is left as it is
    QTest::addColumn<int>("segments");
    const QString keep = QStringLiteral("-");
    // In these rows the note is set only at limit 60; at 67 and 70 it stays unset.
    const QString note60 = QStringLiteral("个字计费，长短信按60个字计费");
    // An empty text has no segments, and billed shows the limit itself.
    QTest::newRow("empty, limit 70") << QString() << 70 << 0 << 70 << keep << 0;
    QTest::newRow("empty, limit 60") << QString() << 60 << 0 << 60 << note60 << 0;
    QTest::newRow("70 of 70") << QString(70, u'a') << 70 << 70 << 70 << keep << 1;
    // At limit 70 a long message is billed per 67 characters, so 71 characters need ceil(71/67) =
    // 2 segments.
    QTest::newRow("71 of 70") << QString(71, u'a') << 70 << 71 << 67 << keep << 2;
    QTest::newRow("134 of 70") << QString(134, u'a') << 70 << 134 << 67 << keep << 2;
    // 134 is exactly 2 × 67 and fits in two segments; 135 needs a third.
    QTest::newRow("135 of 70") << QString(135, u'a') << 70 << 135 << 67 << keep << 3;
    QTest::newRow("60 of 60") << QString(60, u'a') << 60 << 60 << 60 << note60 << 1;
    // At limit 60 a long message is still billed per 60 characters, so 61 characters give 2
    // segments.
    QTest::newRow("61 of 60") << QString(61, u'a') << 60 << 61 << 60 << note60 << 2;
    QTest::newRow("67 of 67") << QString(67, u'a') << 67 << 67 << 67 << keep << 1;
    // At limit 67 a long message stays billed per 67 characters.
    QTest::newRow("68 of 67") << QString(68, u'a') << 67 << 68 << 67 << keep << 2;
    // A Chinese character counts as one character, the same as a Latin letter.
    QTest::newRow("ten chinese characters") << QString(10, QChar(0x77ed)) << 70 << 10 << 70 << keep << 1;
  }
  void counters() {
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(int, characters);
    QFETCH(int, billed);
    QFETCH(QString, note);
    QFETCH(int, segments);
    const MessageText::Counters c = MessageText::count(text, limit);
    QCOMPARE(c.characters, characters);
    QCOMPARE(c.billed, billed);
    // An unset note compares as "-", the row marker for it.
    QCOMPARE(c.note.value_or(QStringLiteral("-")), note);
    QCOMPARE(c.segments, segments);
  }

  void limitOf_data() {
    QTest::addColumn<QString>("sessionLimit");
    QTest::addColumn<int>("limit");
    QTest::newRow("70") << QStringLiteral("70") << 70;
    // The value is trimmed before it is read as a number.
    QTest::newRow("blanks around") << QStringLiteral(" 64 ") << 64;
    // An empty value, plain text, zero and a negative number all fall back to 60.
    QTest::newRow("empty") << QString() << 60;
    QTest::newRow("not a number") << QStringLiteral("abc") << 60;
    // Zero would divide by zero in the segment count.
    QTest::newRow("zero") << QStringLiteral("0") << 60;
    QTest::newRow("negative") << QStringLiteral("-5") << 60;
  }
  void limitOf() {
    QFETCH(QString, sessionLimit);
    QFETCH(int, limit);
    QCOMPARE(MessageText::limitOf(sessionLimit), limit);
  }

  void confirmation() {
    // Confirmation is asked only when the length is strictly above the limit: 70 of 70 passes and
    // 71 asks.
    QVERIFY(!MessageText::needsConfirmation(70, 70));
    QVERIFY(MessageText::needsConfirmation(71, 70));
    QCOMPARE(MessageText::confirmationCaption(), QStringLiteral("长短信提醒"));
    // The caption is fixed; the text names the limit, the second and third arguments and their
    // product, 3 x 2 = 6.
    QCOMPARE(MessageText::confirmationText(70, 3, 2),
             QStringLiteral("短信内容超过 70 个字符，将按 3 x 2 =6条发送和计费。  确认继续发送吗？"));
    // The product is not cut to 32 bits.
    QCOMPARE(MessageText::confirmationText(60, 1000000, 5000),
             QStringLiteral("短信内容超过 60 个字符，将按 1000000 x 5000 =5000000000条发送和计费。  确认继续发送吗？"));
  }

  // --- Number list --------------------------------------------------------------------
  void count_data() {
    // These rows fix how a number list splits into entries: commas, tabs and runs of line breaks
    // separate, quotes group, and blanks do not split.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("two lines, trailing break") << QStringLiteral("13800138000\n13900139000\n") << 2;
    QTest::newRow("CRLF lines") << QStringLiteral("13800138000\r\n13900139000\r\n") << 2;
    QTest::newRow("comma on one line") << QStringLiteral("13800138000,13900139000") << 2;
    // Two commas side by side leave an empty entry between them, which is counted, giving three.
    QTest::newRow("two commas") << QStringLiteral("13800138000,,13900139000") << 3;
    // A comma at the end counts an empty entry after it, just as one at the start counts an empty
    // entry before it.
    QTest::newRow("trailing comma") << QStringLiteral("13800138000,") << 2;
    QTest::newRow("leading comma") << QStringLiteral(",13800138000") << 2;
    // Line breaks alone make no entries, and a final break after the last number adds none either.
    QTest::newRow("only line breaks") << QStringLiteral("\n\n\r\n\n") << 0;
    QTest::newRow("runs of breaks count once") << QStringLiteral("138\n\n\n139") << 2;
    // Blanks are dropped before splitting, so the blanks here join into one eleven-digit number.
    QTest::newRow("blanks inside a number") << QStringLiteral("138 0013 8000") << 1;
    QTest::newRow("blanks around a comma") << QStringLiteral("138 , 139") << 2;
    // Once the blank after the comma is dropped, the empty entry after the comma remains, giving
    // two.
    QTest::newRow("comma then blank at the end") << QStringLiteral("138, ") << 2;
    // Taken with the rows below, a line break acts as one comma unless a comma already stands next
    // to it: "138,\n,139" reads as "138,,139", three entries, and "138,\n139" reads as two.
    QTest::newRow("comma then line break") << QStringLiteral("138,\n139") << 2;
    QTest::newRow("tab separates") << QStringLiteral("138\t139") << 2;
    QTest::newRow("quoted entry keeps its comma") << QStringLiteral("\"138,139\",140") << 2;
    QTest::newRow("blanks only") << QStringLiteral("   ") << 0;
    QTest::newRow("comma starting a line") << QStringLiteral("138\n,139") << 2;
    QTest::newRow("comma ending a line, another starting the next") << QStringLiteral("138,\n,139") << 3;
    QTest::newRow("quotes over a line break") << QStringLiteral("\"138\n139\",140") << 2;
    // A doubled quote inside quotes stays inside the entry, so "1""2" is one entry, followed by 3
    // and 4.
    QTest::newRow("doubled quote inside quotes") << QStringLiteral("\"1\"\"2\",3\n4") << 3;
    // The count is three, so text after the closing quote is not counted as part of the quoted
    // entry.
    QTest::newRow("text after closing quote") << QStringLiteral("\"1\"2,3") << 3;
    // The quote never closes, so it runs to the end over the line break, giving 1 and one more
    // entry.
    QTest::newRow("unclosed quote") << QStringLiteral("1\n\"2\n3") << 2;
    // Once blanks go, the blank line is empty, so the breaks form one separator; the trailing
    // comma adds an empty third entry.
    QTest::newRow("blank line ending in a comma") << QStringLiteral("138\n \n139,") << 3;
  }
  void count() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    // All three ways of counting must agree on every row: over the whole text, over the entries of
    // the text without blanks, and over its lines.
    QCOMPARE(NumberList::count(text), qsizetype(expected));
    // The same as cutting the text without its blanks into entries, as the send task does.
    QCOMPARE(NumberList::entries(noBlanks(text)).size(), qsizetype(expected));
    // Counted over the lines of a box holding the text, without joining them.
    QCOMPARE(NumberList::count(text.split(u'\n')), qsizetype(expected));
  }

  void entries() {
    // Empty entries are kept in the list, including the one after the final comma.
    QCOMPARE(NumberList::entries(QStringLiteral("1,,2\n3,")),
             (QStringList{QStringLiteral("1"), QString(), QStringLiteral("2"), QStringLiteral("3"), QString()}));
  }

  void lineCount_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // Lines are counted here, not entries: the empty text has none, and a break at the end starts
    // no new line.
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one") << QStringLiteral("a") << QStringList{"a"};
    QTest::newRow("final break adds none") << QStringLiteral("a\n") << QStringList{"a"};
    QTest::newRow("blank middle line counts") << QStringLiteral("a\n\nb") << QStringList{"a", "", "b"};
    // A text holding only a break has one empty line.
    QTest::newRow("only a break") << QStringLiteral("\n") << QStringList{""};
    QTest::newRow("two breaks at the end") << QStringLiteral("a\n\n") << QStringList{"a", ""};
    // CRLF and a lone CR each end a line.
    QTest::newRow("CRLF and CR") << QStringLiteral("a\r\nb\rc") << QStringList{"a", "b", "c"};
    QTest::newRow("comma is no line break") << QStringLiteral("a,b") << QStringList{"a,b"};
  }
  void lineCount() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(NumberList::lineCount(text), lines.size());
    QCOMPARE(NumberList::lines(text), lines);
  }

  void acceptsEntry_data() {
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("accepted");
    // The rule passes through the data column as an int and is cast back in the test.
    const int mobile = int(NumberList::EntryRule::Mobile);
    const int fax = int(NumberList::EntryRule::Fax);
    // Mobile takes 12 digits starting with 0, or 10 or 11 digits starting with 1; nine digits or a
    // first digit of 2 are refused.
    QTest::newRow("12 digits from 0") << mobile << QStringLiteral("075512345678") << true;
    QTest::newRow("11 digits from 1") << mobile << QStringLiteral("13800138000") << true;
    QTest::newRow("10 digits from 1") << mobile << QStringLiteral("1380013800") << true;
    QTest::newRow("9 digits") << mobile << QStringLiteral("138001380") << false;
    QTest::newRow("11 digits from 2") << mobile << QStringLiteral("23800138000") << false;
    QTest::newRow("empty") << mobile << QString() << false;
    // Fax takes a number starting with 0 and refuses one starting with 1.
    QTest::newRow("fax from 0") << fax << QStringLiteral("01088886666") << true;
    QTest::newRow("fax mobile refused") << fax << QStringLiteral("13800138000") << false;
    QTest::newRow("fax 9 digits") << fax << QStringLiteral("010888866") << false;
  }
  void acceptsEntry() {
    QFETCH(int, rule);
    QFETCH(QString, entry);
    QFETCH(bool, accepted);
    QCOMPARE(NumberList::acceptsEntry(NumberList::EntryRule(rule), entry), accepted);
  }

  void commaListAsLines() {
    // Commas become line breaks, and no break is added at the end.
    QCOMPARE(NumberList::commaListAsLines(QStringLiteral("138,139,140")), QStringLiteral("138\n139\n140"));
  }

  void removeDuplicates_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");
    // The result is sorted, with each distinct line once.
    QTest::newRow("139 138 139") << QStringList{"139", "138", "139"} << QStringList{"138", "139"};
    QTest::newRow("already unique") << QStringList{"2", "1"} << QStringList{"1", "2"};
    QTest::newRow("all the same") << QStringList{"5", "5", "5", "5"} << QStringList{"5"};
    // Lines are compared as text, so "10" and "100" sort before "9".
    QTest::newRow("character by character") << QStringList{"9", "10", "100"} << QStringList{"10", "100", "9"};
    QTest::newRow("whole lines compared") << QStringList{"138,139", "138", "138,139"} << QStringList{"138", "138,139"};
    // The empty line is kept once and sorts first.
    QTest::newRow("empty lines kept once") << QStringList{"1", "", "1", ""} << QStringList{"", "1"};
    // Letters are ordered without regard to case, and between lines that differ only in case the
    // upper case comes first: A, a, B, b.
    QTest::newRow("letters ignore case in order") << QStringList{"b", "A", "a", "B"} << QStringList{"A", "a", "B", "b"};
    // Lines equal but for case sort apart from each other without the tie-break; every
    // exact duplicate still goes.
    QTest::newRow("duplicates among case variants")
        << QStringList{"ab", "AB", "ab", "Ab", "AB"} << QStringList{"AB", "Ab", "ab"};
    QTest::newRow("empty list") << QStringList() << QStringList();
    QTest::newRow("digits of different lengths")
        << QStringList{"139", "13", "1390", "", "13", "0", "00"} << QStringList{"", "0", "00", "13", "139", "1390"};
    QTest::newRow("16 digits, the longest key")
        << QStringList{"9999999999999999", "1000000000000000", "9999999999999999"}
        << QStringList{"1000000000000000", "9999999999999999"};
    // Seventeen digits still sort as text among one-digit lines: "1", then "10000000000000000",
    // then "2".
    QTest::newRow("17 digits among shorter ones") << QStringList{"10000000000000000", "2", "10000000000000000", "1"}
                                                  << QStringList{"1", "10000000000000000", "2"};
    // A blank inside a number makes a different line, kept apart from "1381" and placed before it,
    // since a blank sorts before digits.
    QTest::newRow("a blank in a number") << QStringList{"138 1", "1381", "138 1"} << QStringList{"138 1", "1381"};
  }
  void removeDuplicates() {
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    NumberList::Progress progress;
    // The form that returns a copy leaves its progress at the Keeping step; the in-place form
    // below must give the same list.
    QCOMPARE(NumberList::distinctLines(lines, &progress), expected);
    QCOMPARE(progress.step.load(), int(NumberList::Progress::Keeping));
    NumberList::removeDuplicates(lines);
    QCOMPARE(lines, expected);
  }

  void removeDuplicatesReportsSorting() {
    // The count of sorted lines moves again and again while the sort runs (a busy line
    // shows it), on the radix way (digits) and the general one alike.
    for (const QString& prefix : {QString(), QStringLiteral("n")}) {
      QStringList lines;
      // 7919 and 200000 share no factor, so i*7919 mod 200000 hits each of the 200000 values
      // exactly twice over the 400000 lines; the "n" prefix makes every line start with a letter.
      for (int i = 0; i < 400000; ++i) lines << prefix + QString::number(13800000000LL + (i * 7919LL) % 200000);
      NumberList::Progress progress;
      const QStringList out = NumberList::distinctLines(lines, &progress);
      QCOMPARE(out.size(), qsizetype(200000));
      QVERIFY(std::is_sorted(out.begin(), out.end()));
      // More than four moves of the count means the progress was updated again and again during
      // the sort.
      QVERIFY2(progress.moves > 4, qPrintable(prefix));
    }
  }

  void removeDuplicateLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The final break of the input is dropped, and the output has none at the end.
    QTest::newRow("139 138 139") << QStringLiteral("139\n138\n139\n") << QStringLiteral("138\n139");
    QTest::newRow("CRLF") << QStringLiteral("2\r\n1\r\n2") << QStringLiteral("1\n2");
    // The lines are 1, empty, 2 and empty; the empty line sorts first, giving "\n1\n2".
    QTest::newRow("blank line kept once") << QStringLiteral("1\n\n2\n\n") << QStringLiteral("\n1\n2");
    QTest::newRow("empty") << QString() << QString();
  }
  void removeDuplicateLines() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(NumberList::removeDuplicateLines(text), expected);
    // With a pump and 1 as the third argument, the text must come out the same.
    QCOMPARE(NumberList::removeDuplicateLines(
                 text, [] {}, 1),
             expected);
  }

  void removeDuplicatesPumps() {
    // A long list: the pump runs while the list is sorted and walked, and the result is the
    // one without pumping.
    QStringList lines;
    // 7919 and 150000 share no factor, so the 300000 lines hold each of 150000 numbers exactly
    // twice.
    for (int i = 0; i < 300000; ++i) lines << QString::number(13800000000LL + (qint64(i) * 7919) % 150000);
    QStringList plain = lines;
    NumberList::removeDuplicates(plain);
    int pumps = 0;
    NumberList::removeDuplicates(
        lines, [&pumps] { ++pumps; }, 1);
    // The pump must have run at least once with 1 as the third argument.
    QVERIFY(pumps > 0);
    QCOMPARE(lines.size(), qsizetype(150000));
    QCOMPARE(lines, plain);
    QVERIFY(std::is_sorted(lines.begin(), lines.end()));
  }

  void readLinesFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    // The text has CRLF lines, a Chinese name and an empty line; the break after the last number
    // adds no line.
    const QString text = QStringLiteral("13800138000\r\n张三,13900139000\r\n\r\n075512345678\r\n");
    const QStringList lines{"13800138000", QStringLiteral("张三,13900139000"), "", "075512345678"};
    // GBK has no mark, while the two rows below carry a byte order mark that names their encoding.
    QTest::newRow("GBK") << Gbk::encode(text) << lines;
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << lines;
    QByteArray utf16("\xFF\xFE");
    // The raw UTF-16 units are copied, so on a little-endian host these bytes are UTF-16LE,
    // matching the FF FE mark.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QTest::newRow("UTF-16 with mark") << utf16 << lines;
    QTest::newRow("LF only, no final break") << QByteArray("1\n2") << QStringList{"1", "2"};
    // An empty file reads as ok, with no lines.
    QTest::newRow("empty file") << QByteArray() << QStringList();
  }
  void readLinesFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbers.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const NumberList::FileLines read = NumberList::readLinesFile(path);
    QVERIFY(read.ok);
    QCOMPARE(read.lines, lines);
  }

  // Files of a few chunks (TextFileReader reads 1 MiB at a time) give the lines the
  // whole text gives, with the end of the first chunk inside a character or between "\r"
  // and "\n".
  void readLinesFileInChunks_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("cut");
    for (const char* encoding : {"UTF-8", "GBK", "UTF-16LE with a mark"}) {
      const QString e = QString::fromLatin1(encoding);
      if (!e.startsWith(QLatin1String("UTF-16")))
        QTest::addRow("%s, inside a character", encoding) << e << QStringLiteral("张");
      QTest::addRow("%s, inside \\r\\n", encoding) << e << QStringLiteral("\r\n");
    }
  }
  void readLinesFileInChunks() {
    QFETCH(QString, encoding);
    QFETCH(QString, cut);
    QString text;
    // Each round mixes CRLF, a lone LF, an empty line and a lone CR before the next round's
    // number, until the text passes 2,200,000 characters.
    for (int i = 0; text.size() < 2200000; ++i)
      text += QStringLiteral("%1\r\n张三,%2\n\r\n%3\r").arg(13800000000LL + i).arg(13900000000LL + i).arg(i);
    const QByteArray bytes = ChunkEnd::cutAt(encoding, text, cut);
    // More than two chunks make the reader cross further chunk boundaries, not only the end of the
    // first.
    QVERIFY(bytes.size() > 2 * TextFileReader::kChunkBytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbers.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    const NumberList::FileLines read = NumberList::readLinesFile(path);
    QVERIFY2(read.ok, qPrintable(read.error));
    // Decoding the whole file at once gives the expected lines, so any line split or joined at a
    // chunk end shows up as a difference.
    const QStringList whole = NumberList::lines(DecodeTextFile(bytes));
    QCOMPARE(read.lines.size(), whole.size());
    QCOMPARE(read.lines, whole);
  }

  // A line of kLineChars characters and kLines lines are read; one more character or
  // line refuses the whole file with the message naming it and the limit.
  void readLinesFileLimits_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<QString>("message");
    const QByteArray longest(4096, '1');
    // 4096 characters are allowed, so all three lines are read.
    QTest::newRow("a line of 4096 characters") << "13800000001\r\n" + longest + "\r\n13800000002" << 3LL << QString();
    QTest::newRow("a line of 4097 characters")
        << "13800000001\r\n" + longest + "1\r\n13800000002" << 0LL
        << QStringLiteral("文件过大：“limits.txt” 第 2 行超过 4096 个字符，未载入");
    // A last line without a break is checked as well.
    QTest::newRow("a last line of 4097 characters without a break")
        << "13800000001\n" + longest + "1" << 0LL
        << QStringLiteral("文件过大：“limits.txt” 第 2 行超过 4096 个字符，未载入");
    QByteArray million;
    million.reserve(13 * 1000000 + 16);
    // Each number has 11 digits, so each line is 12 bytes and the million lines take 12,000,000
    // bytes.
    for (int i = 0; i < 1000000; ++i) million += QByteArray::number(13000000000LL + i) + '\n';
    QTest::newRow("a million lines") << million << 1000000LL << QString();
    // A line past the million refuses the file, even without a final break.
    QTest::newRow("a million lines and one without a break")
        << million + "13800000001" << 0LL << QStringLiteral("文件过大：“limits.txt” 超过 1000000 个号码，未载入");
    // The extra break leaves an empty line after the million, which counts toward the limit, so
    // 1,000,001 lines refuse the file.
    QTest::newRow("a million lines and an empty one")
        << million + "\n"
        << 0LL << QStringLiteral("文件过大：“limits.txt” 超过 1000000 个号码，未载入");
  }
  void readLinesFileLimits() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, lines);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limits.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    const NumberList::FileLines read = NumberList::readLinesFile(path);
    // On these rows ok and tooLarge are opposites, and a refused file keeps no lines.
    QCOMPARE(read.ok, message.isEmpty());
    QCOMPARE(read.tooLarge, !message.isEmpty());
    QCOMPARE(read.error, message);
    QCOMPARE(read.lines.size(), lines);
  }

  void readLinesFileFails() {
    QTemporaryDir dir;
    // A missing file and a folder both fail with a non-empty error.
    const NumberList::FileLines missing = NumberList::readLinesFile(dir.filePath(QStringLiteral("none.txt")));
    QVERIFY(!missing.ok);
    QVERIFY(!missing.error.isEmpty());
    const NumberList::FileLines folder = NumberList::readLinesFile(dir.path());
    QVERIFY(!folder.ok);
    QVERIFY(!folder.error.isEmpty());
  }
};

// QTEST_GUILESS_MAIN starts a QCoreApplication only, with no GUI.
QTEST_GUILESS_MAIN(TstComposeRules)
#include "tst_compose_rules.moc"
