// The SOAP request document and the reading of replies, on byte strings.
#include <QTest>
#include <QXmlStreamReader>

#include "service/Service.h"

namespace {

// One element as read from a document; text is filled only for parameters, the children of the
// operation wrapper.
struct Element {
  QString ns;
  QString name;
  QString text;
};

// The envelope's structure: Envelope, Body, the wrapper and its children in document
// order, each with namespace, local name and (for leaves) text.
QList<Element> elementsOf(const QByteArray& doc) {
  QList<Element> out;
  QXmlStreamReader r(doc);
  // Depth counts open elements: Envelope is 1, Body 2, the wrapper 3 and its parameters 4.
  int depth = 0;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement()) {
      ++depth;
      if (depth == 4) {
        const QString ns = r.namespaceUri().toString();
        const QString name = r.name().toString();
        // readElementText consumes the element up to its end tag, so the end-element branch never
        // sees it and depth is lowered here.
        out.append({ns, name, r.readElementText()});
        --depth;
      } else {
        out.append({r.namespaceUri().toString(), r.name().toString(), {}});
      }
    } else if (r.isEndElement()) {
      --depth;
    }
  }
  // An XML error is only warned about; the list then stops at the error, so the size checks in the
  // tests fail instead.
  if (r.hasError()) qWarning() << r.errorString();
  return out;
}

// The namespace URIs every element of a built request is checked against.
const QString kEnv = "http://schemas.xmlsoap.org/soap/envelope/";
const QString kTns = "http://tempuri.org/";

// Builds a SOAP 1.1 reply around the given Body content; the fault rows use soap:Fault, so they
// rely on the default prefix "soap".
QByteArray envelope(const QByteArray& bodyContent, const QByteArray& prefix = "soap") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + prefix + ":Envelope xmlns:" + prefix +
         "=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><" +
         prefix + ":Body>" + bodyContent + "</" + prefix + ":Body></" + prefix + ":Envelope>";
}

}  // namespace

class TstServiceSoap : public QObject {
  Q_OBJECT
 private slots:
  void envelopeStructure();
  void envelopeEmptyValues();
  void envelopeLineBreaksAndControls();
  void parseResponse_data();
  void parseResponse();
  void parseFailures_data();
  void parseFailures();
  void taskReply_data();
  void taskReply();
};

void TstServiceSoap::envelopeStructure() {
  // Seven bytes including NUL and 0xFF; the explicit length keeps the NUL from ending the array.
  const QByteArray bytes("\x00\x01\xFF wav", 7);
  // The uid holds all five XML special characters; reading it back unchanged shows the builder
  // escapes them.
  const QByteArray doc = Soap::BuildEnvelope(
      "SendFax",
      {{"uid", QString("u<1>&\"'")}, {"pwd", QString("密码")}, {"Bytes", bytes}, {"FileName", QString("传真.tif")}});
  // UTF-8 on the wire.
  QVERIFY(doc.contains(QString("密码").toUtf8()));
  const QList<Element> e = elementsOf(doc);
  // Seven elements: Envelope, Body, the SendFax wrapper and its four parameters in the order
  // given.
  QCOMPARE(e.size(), 7);
  QCOMPARE(e[0].ns, kEnv);
  QCOMPARE(e[0].name, QString("Envelope"));
  QCOMPARE(e[1].ns, kEnv);
  QCOMPARE(e[1].name, QString("Body"));
  QCOMPARE(e[2].ns, kTns);
  QCOMPARE(e[2].name, QString("SendFax"));
  const QStringList names{"uid", "pwd", "Bytes", "FileName"};
  // A QByteArray parameter travels as base64 text, a QString as its own text.
  const QStringList texts{"u<1>&\"'", "密码", QString::fromLatin1(bytes.toBase64()), "传真.tif"};
  for (int i = 0; i < 4; ++i) {
    QCOMPARE(e[3 + i].ns, kTns);
    QCOMPARE(e[3 + i].name, names[i]);
    QCOMPARE(e[3 + i].text, texts[i]);
  }
  // Decoding the base64 text restores all seven bytes, NUL and 0xFF included.
  QCOMPARE(QByteArray::fromBase64(e[5].text.toLatin1()), bytes);
}

void TstServiceSoap::envelopeEmptyValues() {
  // An empty QByteArray and a null QString still each produce an element, with empty text, so the
  // count stays at six.
  const QByteArray doc =
      Soap::BuildEnvelope("SendVoice", {{"vtxt", QString("hi")}, {"FileBytes", QByteArray()}, {"str_time", QString()}});
  const QList<Element> e = elementsOf(doc);
  QCOMPARE(e.size(), 6);
  QCOMPARE(e[3].name, QString("vtxt"));
  QCOMPARE(e[4].name, QString("FileBytes"));
  QCOMPARE(e[4].text, QString());
  QCOMPARE(e[5].name, QString("str_time"));
  QCOMPARE(e[5].text, QString());
}

void TstServiceSoap::envelopeLineBreaksAndControls() {
  // A multi-line text reaches the service with its CR LF intact.
  const QList<Element> e = elementsOf(Soap::BuildEnvelope("SendMMS", {{"content", QString("a\r\nb\rc\n")}}));
  QCOMPARE(e.size(), 4);
  // XML 1.0 turns a literal CR or CR LF into LF when it is read, so this equality needs every CR
  // written in a form that survives parsing.
  QCOMPARE(e[3].text, QString("a\r\nb\rc\n"));
  // A control character cannot travel in XML 1.0: the call fails before anything is sent.
  QVERIFY_THROWS_EXCEPTION(SoapError, Soap::BuildEnvelope("SendMMS", {{"content", QString("a\x01b")}}));
}

// Each row gives a complete reply and the text ParseResponse must return: the result element's
// text, unescaped and not trimmed.
void TstServiceSoap::parseResponse_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("result");

  QTest::newRow("plain result")
      << envelope(
             "<GetUserInfoResponse xmlns=\"http://tempuri.org/\"><GetUserInfoResult>000/u/12.5/.08/70"
             "</GetUserInfoResult></GetUserInfoResponse>")
      << "000/u/12.5/.08/70";
  QTest::newRow("escaped and chinese text")
      << envelope("<R xmlns=\"http://tempuri.org/\"><RResult>&lt;a&amp;b&gt; 中文 </RResult></R>") << "<a&b> 中文 ";
  // The envelope prefix is free, a Header is skipped, and prefixed elements in the service
  // namespace are read like unprefixed ones; the blanks around 12345 are kept.
  QTest::newRow("other prefix and a header")
      << QByteArray(
             "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Header><x/></S:Header>"
             "<S:Body><m:SendVoiceResponse xmlns:m=\"http://tempuri.org/\"><m:SendVoiceResult> 12345 "
             "</m:SendVoiceResult></m:SendVoiceResponse></S:Body></S:Envelope>")
      << " 12345 ";
  // A wrapper with no result child, or an empty result, gives an empty string rather than an
  // error.
  QTest::newRow("wrapper without result is empty")
      << envelope("<SendMMSResponse xmlns=\"http://tempuri.org/\" />") << "";
  QTest::newRow("empty result element")
      << envelope("<SendMMSResponse xmlns=\"http://tempuri.org/\"><SendMMSResult/></SendMMSResponse>") << "";
}

void TstServiceSoap::parseResponse() {
  QFETCH(QByteArray, body);
  QFETCH(QString, result);
  QCOMPARE(Soap::ParseResponse(body), result);
}

// A row expects either a SoapFault carrying the given message or any other SoapError with a
// non-empty message.
void TstServiceSoap::parseFailures_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<bool>("isFault");
  QTest::addColumn<QString>("message");  // expected message of a Fault

  QTest::newRow("fault") << envelope(
                                "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Server was "
                                "unable to process request.</faultstring></soap:Fault>")
                         << true << "Server was unable to process request.";
  // Without a faultstring the fault's message is the faultcode text.
  QTest::newRow("fault without string") << envelope("<soap:Fault><faultcode>soap:Client</faultcode></soap:Fault>")
                                        << true << "soap:Client";
  QTest::newRow("not xml") << QByteArray("<html><body>Service Unavailable</body></html>") << false << "";
  QTest::newRow("garbage") << QByteArray("\x01\x02garbage") << false << "";
  QTest::newRow("empty") << QByteArray() << false << "";
  QTest::newRow("empty body element") << envelope("") << false << "";
  // chopped(16) removes "</soap:Envelope>", exactly 16 characters, so a reply whose result is
  // complete but whose envelope never closes must still fail.
  QTest::newRow("cut off after the result")
      << envelope("<R xmlns=\"http://tempuri.org/\"><RResult>1234</RResult></R>").chopped(16) << false << "";
  // A Fault whose faultstring nests 100,000 elements: read without recursion, refused by depth.
  QTest::newRow("fault nested 100000 deep")
      << envelope("<soap:Fault><faultstring>" + QByteArray("<a>").repeated(100000) + "x" +
                  QByteArray("</a>").repeated(100000) + "</faultstring></soap:Fault>")
      << false << "";
  // Forty levels of markup inside the result are refused as well.
  QTest::newRow("result nested deeper than a reply")
      << envelope("<R xmlns=\"http://tempuri.org/\"><RResult>" + QByteArray("<b>").repeated(40) + "1" +
                  QByteArray("</b>").repeated(40) + "</RResult></R>")
      << false << "";
  // Only the SOAP 1.1 envelope namespace is accepted; a SOAP 1.2 envelope fails.
  QTest::newRow("soap 1.2 envelope")
      << QByteArray(
             "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><R><X>1</X></R>"
             "</e:Body></e:Envelope>")
      << false << "";
}

void TstServiceSoap::parseFailures() {
  QFETCH(QByteArray, body);
  QFETCH(bool, isFault);
  QFETCH(QString, message);
  // SoapFault is caught before SoapError, so a fault row that raised some other SoapError fails on
  // the isFault check.
  try {
    const QString result = Soap::ParseResponse(body);
    QFAIL(qPrintable("no error raised, result: " + result));
  } catch (const SoapFault& fault) {
    QVERIFY(isFault);
    QCOMPARE(fault.message(), message);
  } catch (const SoapError& error) {
    QVERIFY2(!isFault, qPrintable(error.message()));
    QVERIFY(!error.message().isEmpty());
  }
}

// IsTaskNumber ignores surrounding blanks; three characters and replies starting with '-' are
// refused, four or five digits accepted.
void TstServiceSoap::taskReply_data() {
  QTest::addColumn<QString>("reply");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QString>("number");

  QTest::newRow("five digits with blanks") << " 12345 " << true << "12345";
  QTest::newRow("four characters") << "1234" << true << "1234";
  QTest::newRow("three digits") << "123" << false << "";
  QTest::newRow("failure code") << "-01" << false << "";
  QTest::newRow("code with blanks") << " -05 " << false << "";
  QTest::newRow("empty") << "" << false << "";
}

void TstServiceSoap::taskReply() {
  QFETCH(QString, reply);
  QFETCH(bool, accepted);
  QFETCH(QString, number);
  QCOMPARE(IsTaskNumber(reply), accepted);
  // TaskNumber is checked only for accepted replies, and returns the number without its blanks.
  if (accepted) QCOMPARE(TaskNumber(reply), number);
}

QTEST_APPLESS_MAIN(TstServiceSoap)
#include "tst_service_soap.moc"
