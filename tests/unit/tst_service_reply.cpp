// The reply-splitting rule every service reply, number list and update file goes through.
#include <QTest>

#include "service/ReplySplit.h"

class TstServiceReply : public QObject {
  Q_OBJECT
 private slots:
  void splitReply_data();
  void splitReply();
  void delimitedList_data();
  void delimitedList();
  void fieldTextAndTrim();
};

// In the expected items a '^' stands where the reply had a blank inside a field: SplitReply keeps
// the field whole and returns each blank as '^' instead of splitting on it.
void TstServiceReply::splitReply_data() {
  QTest::addColumn<QString>("reply");
  QTest::addColumn<QChar>("delimiter");
  QTest::addColumn<QStringList>("items");

  const QChar bar = u'|';
  const QChar slash = u'/';
  QTest::newRow("blank kept inside a field") << "000|a b|12" << bar << QStringList{"000", "a^b", "12"};
  QTest::newRow("empty between and at the end") << "x||y|" << bar << QStringList{"x", "", "y", ""};
  QTest::newRow("empty at the start") << "|x" << bar << QStringList{"", "x"};
  // A line break separates items just as the delimiter does, so several records come back as one
  // flat list, here four items from two lines.
  QTest::newRow("line break separates records") << "1|2\n3|4" << bar << QStringList{"1", "2", "3", "4"};
  QTest::newRow("crlf and tab separate") << "1|2\r\n3\t4" << bar << QStringList{"1", "2", "3", "4"};
  QTest::newRow("empty reply") << "" << bar << QStringList{};
  // Control characters at either end are dropped before splitting, so they add no empty item at
  // the start or the end.
  QTest::newRow("leading and trailing controls") << "\r\n000|5\r\n" << bar << QStringList{"000", "5"};
  // Only a delimiter that is the very last character adds the empty last item.
  QTest::newRow("delimiter then line break") << "a|\n" << bar << QStringList{"a"};
  // A quote opens a quoted item only as the first character of an item; inside it the delimiter is
  // plain text and the quotes are removed.
  QTest::newRow("quoted item holds the delimiter") << "\"a|b\"|c" << bar << QStringList{"a|b", "c"};
  QTest::newRow("doubled quote stands for one") << "\"say \"\"hi\"\"\"|x" << bar << QStringList{"say^\"hi\"", "x"};
  QTest::newRow("unterminated quote runs to the end") << "x|\"abc" << bar << QStringList{"x", "abc"};
  // A closing quote ends the item even without a delimiter, so "\"a\"b|c" gives three items, not
  // two.
  QTest::newRow("text after a closing quote is the next item") << "\"a\"b|c" << bar << QStringList{"a", "b", "c"};
  QTest::newRow("quote inside an item is plain") << "a\"b|c" << bar << QStringList{"a\"b", "c"};
  QTest::newRow("chinese fields") << "张三|李 四" << bar << QStringList{"张三", "李^四"};
  QTest::newRow("user info with trailing slash")
      << "000/x/12.5/.08/" << slash << QStringList{"000", "x", "12.5", ".08", ""};
  QTest::newRow("user info without trailing slash")
      << "000/x/12.5/.08" << slash << QStringList{"000", "x", "12.5", ".08"};
  // Only the delimiter passed in splits; '|' is plain text when the delimiter is '/'.
  QTest::newRow("other delimiter is plain text") << "a|b/c" << slash << QStringList{"a|b", "c"};
}

void TstServiceReply::splitReply() {
  QFETCH(QString, reply);
  QFETCH(QChar, delimiter);
  QFETCH(QStringList, items);
  QCOMPARE(SplitReply(reply, delimiter), items);
}

// Unlike SplitReply, DelimitedList splits on blanks and returns no '^': blanks next to a delimiter
// add no item, but "a, ,b" still yields an empty middle item between its two delimiters.
void TstServiceReply::delimitedList_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QChar>("delimiter");
  QTest::addColumn<QStringList>("items");

  // Without the blank protection a blank ends an item like any control character.
  QTest::newRow("blank separates") << "a b|c" << QChar(u'|') << QStringList{"a", "b", "c"};
  QTest::newRow("blanks around delimiter") << "a , b ,c" << QChar(u',') << QStringList{"a", "b", "c"};
  QTest::newRow("two delimiters with blanks between") << "a, ,b" << QChar(u',') << QStringList{"a", "", "b"};
  QTest::newRow("quoted blank kept") << "\"a b\",c" << QChar(u',') << QStringList{"a b", "c"};
  QTest::newRow("empty quoted item") << "\"\",c" << QChar(u',') << QStringList{"", "c"};
  QTest::newRow("only controls") << " \r\n\t " << QChar(u',') << QStringList{};
  // A lone delimiter yields two empty items, while a text of only controls yields none.
  QTest::newRow("only a delimiter") << "," << QChar(u',') << QStringList{"", ""};
}

void TstServiceReply::delimitedList() {
  QFETCH(QString, text);
  QFETCH(QChar, delimiter);
  QFETCH(QStringList, items);
  QCOMPARE(DelimitedList(text, delimiter), items);
}

void TstServiceReply::fieldTextAndTrim() {
  // The trailing '|' is the last character, so it adds an empty third item.
  const QStringList fields = SplitReply("000|hello  world ^x|", u'|');
  QCOMPARE(fields.size(), 3);
  // The two blanks come back as "^^", and the reply's own '^' looks the same; ReplyFieldText turns
  // every '^' into a blank, so "world ^x" reads back as "world  x".
  QCOMPARE(ReplyFieldText(fields[1]), QString("hello  world  x"));
  QCOMPARE(fields[0], QString("000"));  // codes are compared as they come

  // TrimBlanks trims only at both ends; the blank and the '|' inside stay.
  QCOMPARE(TrimBlanks("\r\n 000|1 a \t\n"), QString("000|1 a"));
  // Any character below 0x20 and NUL count as blanks to trim, not only space, tab, CR and LF.
  QCOMPARE(TrimBlanks(QString("\x01x\x1f") + QChar(0)), QString("x"));
  QCOMPARE(TrimBlanks(" \n "), QString());
  QCOMPARE(TrimBlanks("中 文"), QString("中 文"));
}

// No application object is created; the split and trim helpers need no event loop.
QTEST_APPLESS_MAIN(TstServiceReply)
#include "tst_service_reply.moc"
