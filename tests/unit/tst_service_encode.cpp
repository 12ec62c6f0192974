// The GBK form encoder, the gateway form body and the query builder.
#include <QTest>

#include "service/GbkForm.h"
#include "service/ServiceQuery.h"

class TstServiceEncode : public QObject {
  Q_OBJECT
 private slots:
  void formEncode_data();
  void formEncode();
  void gatewayBody();
  void query_data();
  void query();
};

void TstServiceEncode::formEncode_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<QByteArray>("encoded");

  QTest::newRow("letters and digits kept") << "abcXYZ019" << QByteArray("abcXYZ019");
  QTest::newRow("dash dot underscore kept") << "-._" << QByteArray("-._");
  QTest::newRow("blank as %20, never +") << "a b" << QByteArray("a%20b");
  QTest::newRow("query separators encoded") << "&#%+=?/" << QByteArray("%26%23%25%2B%3D%3F%2F");
  QTest::newRow("tilde and comma encoded") << "~," << QByteArray("%7E%2C");
  QTest::newRow("chinese as two gbk bytes each") << "你好" << QByteArray("%C4%E3%BA%C3");
  QTest::newRow("line break") << "a\r\nb" << QByteArray("a%0D%0Ab");
  QTest::newRow("empty") << "" << QByteArray();
}

void TstServiceEncode::formEncode() {
  QFETCH(QString, value);
  QFETCH(QByteArray, encoded);
  QCOMPARE(GbkFormEncode(value), encoded);
}

// The first call checks four things. The content is trimmed of its surrounding blanks and its line
// break before encoding, so it ends at "world". The comma between the two numbers is escaped. An
// empty send time still yields "time=". The fields come in the order id, pwd, to, content, time,
// ac.
void TstServiceEncode::gatewayBody() {
  QCOMPARE(GatewayFormBody("user", "p w&x", "13800000000,13900000000", "  你好 world \r\n", ""),
           QByteArray("id=user&pwd=p%20w%26x&to=13800000000%2C13900000000&content=%C4%E3%BA%C3%20world"
                      "&time=&ac=vavuvi"));
  // The colon and the blank in the time value are escaped like those in any other field.
  QCOMPARE(GatewayFormBody("u", "p", "13800000000", "x", "2026-01-02 12:05:00"),
           QByteArray("id=u&pwd=p&to=13800000000&content=x&time=2026-01-02%2012%3A05%3A00&ac=vavuvi"));
}

// Each pairs list is flattened key, value, key, value. The expected URLs show that values go
// through the same GBK escaping as the form encoder and that keys stay in the order they were
// added.
void TstServiceEncode::query_data() {
  QTest::addColumn<QString>("base");
  QTest::addColumn<QString>("path");
  QTest::addColumn<QStringList>("pairs");  // key, value, key, value...
  QTest::addColumn<QString>("url");

  QTest::newRow("login keys in order")
      << "http://h:81"
      << "/webservice/public/softlogin.asp" << QStringList{"uid", "a&b", "pwd", "p#1 %", "proid", "1"}
      << "http://h:81/webservice/public/softlogin.asp?uid=a%26b&pwd=p%231%20%25&proid=1";
  QTest::newRow("caller's order kept") << "http://h"
                                       << "/x.asp" << QStringList{"pwd", "2", "uid", "1", "newpwd", "3"}
                                       << "http://h/x.asp?pwd=2&uid=1&newpwd=3";
  QTest::newRow("empty value") << "http://h"
                               << "/x.asp" << QStringList{"snum", "", "o", "中"} << "http://h/x.asp?snum=&o=%D6%D0";
  QTest::newRow("no pairs, no question mark") << "http://h"
                                              << "/softnews.htm" << QStringList{} << "http://h/softnews.htm";
  // The base's trailing slash and the path's leading slash must join into one slash, not two.
  QTest::newRow("base with trailing slash") << "http://h/"
                                            << "/kf.asp" << QStringList{"uid", "u"} << "http://h/kf.asp?uid=u";
}

void TstServiceEncode::query() {
  QFETCH(QString, base);
  QFETCH(QString, path);
  QFETCH(QStringList, pairs);
  QFETCH(QString, url);
  ServiceQuery q(base, path);
  // Pairs are read two at a time; the i + 1 bound makes an unpaired trailing key be skipped
  // instead of read past the end.
  for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) q.add(pairs[i], pairs[i + 1]);
  QCOMPARE(q.url(), url);
}

QTEST_APPLESS_MAIN(TstServiceEncode)
#include "tst_service_encode.moc"
