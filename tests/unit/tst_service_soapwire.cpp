// The SOAP client against the stand-in service: the request as it arrives for each of the
// four operations the program calls, and every way a call raises.
#include <QTest>
#include <QXmlStreamReader>

#include "service/Service.h"
#include "support/StandinFixture.h"

namespace {

// The wrapper element of a request body and its parameters (name, text), in order; every
// element must be in the service's namespace.
struct Call {
  // Local name of the depth-3 element, the operation wrapper under Envelope and Body.
  QString operation;
  QStringList names;
  QStringList values;
  // Starts true and is ANDed for the wrapper and every parameter, so a single element outside the
  // service namespace makes it false.
  bool allInServiceNamespace = true;
};

Call readCall(const QByteArray& body) {
  Call call;
  QXmlStreamReader r(body);
  int depth = 0;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement()) {
      ++depth;
      if (depth == 3) {
        call.operation = r.name().toString();
        call.allInServiceNamespace = call.allInServiceNamespace && r.namespaceUri() == u"http://tempuri.org/";
      } else if (depth == 4) {
        call.names.append(r.name().toString());
        call.allInServiceNamespace = call.allInServiceNamespace && r.namespaceUri() == u"http://tempuri.org/";
        // readElementText leaves the reader on the parameter's end tag, which the end-element
        // branch then never sees, hence the manual decrement.
        call.values.append(r.readElementText());
        --depth;
      }
    } else if (r.isEndElement()) {
      --depth;
    }
  }
  // A parse error is put into operation so the QCOMPARE on the operation name prints it.
  if (r.hasError()) call.operation = "unreadable: " + r.errorString();
  return call;
}

// SendVoice has two cases, text mode and file mode, so five cases cover the four operations.
enum class Op { GetUserInfo, SendVoiceText, SendVoiceFile, SendMMS, SendFax };

}  // namespace

// Needed for Op to be used as a QTest data column.
Q_DECLARE_METATYPE(Op)

class TstServiceSoapWire : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void wireForm_data();
  void wireForm();
  void faultRaises();
  void failuresRaise_data();
  void failuresRaise();
  void unreachableRaises();

 private:
  StandinFixture standin_;
};

void TstServiceSoapWire::initTestCase() {
  QVERIFY(standin_.start());
  // Uid and password hold XML special characters and a non-ASCII name, so every request checks
  // escaping on the wire; mms and fax are enabled so SendMMS and SendFax are accepted.
  QVERIFY(
      standin_.createAccount({{"uid", "李<四>"}, {"pwd", "p&w \"d'"}, {"balance", 80}, {"mms", true}, {"fax", true}}));
}

void TstServiceSoapWire::init() {
  // Runs before every test function: failNext gets a count of 0 so the coming calls are answered
  // normally, and the request log is emptied so each test counts only its own requests.
  standin_.failNext("http500", 0);
  standin_.clearRequests();
}

void TstServiceSoapWire::wireForm_data() {
  QTest::addColumn<Op>("op");
  QTest::addColumn<QString>("operation");
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<QStringList>("values");

  const QString uid = "李<四>";
  const QString pwd = "p&w \"d'";
  // Binary bytes with NUL and 0xFF; the explicit lengths keep the NULs inside the arrays.
  const QByteArray wav("RIFF\x00\x01\x02\xFFWAVE", 12);
  const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00", 12);
  const QByteArray tif("II*\x00\x08\x00\x00\x00", 8);
  QTest::newRow("GetUserInfo") << Op::GetUserInfo << "GetUserInfo" << QStringList{"uid", "pwd"}
                               << QStringList{uid, pwd};
  // Text mode "1": the text carries CR LF and the unused parameters still travel, as empty
  // elements.
  QTest::newRow("SendVoice text") << Op::SendVoiceText << "SendVoice"
                                  << QStringList{"uid",       "pwd",   "vto",      "vtxt",    "mode",
                                                 "FileBytes", "svrno", "str_time", "end_time"}
                                  << QStringList{uid, pwd, "13800000000", "您好，\r\n明天开会", "1", "", "", "", ""};
  // File mode "3": two numbers joined by a comma, the voice bytes as base64 and a service number.
  QTest::newRow("SendVoice file")
      << Op::SendVoiceFile << "SendVoice"
      << QStringList{"uid", "pwd", "vto", "vtxt", "mode", "FileBytes", "svrno", "str_time", "end_time"}
      << QStringList{uid, pwd, "13800000000,02112345678", "", "3", QString::fromLatin1(wav.toBase64()), "8001", "", ""};
  QTest::newRow("SendMMS") << Op::SendMMS << "SendMMS"
                           << QStringList{"uid", "pwd", "mobno", "title", "content", "Bytes", "mmsFileName"}
                           << QStringList{uid,         pwd,       "13800000000",
                                          "生日 快乐", "<祝福>&", QString::fromLatin1(gif.toBase64()),
                                          "贺卡.gif"};
  QTest::newRow("SendFax") << Op::SendFax << "SendFax"
                           << QStringList{"uid", "pwd", "faxno", "men", "title", "Bytes", "FileName"}
                           << QStringList{uid,         pwd,    "02112345678",
                                          "王 先生",   "报价", QString::fromLatin1(tif.toBase64()),
                                          "报价单.tif"};
}

void TstServiceSoapWire::wireForm() {
  QFETCH(Op, op);
  QFETCH(QString, operation);
  QFETCH(QStringList, names);
  QFETCH(QStringList, values);

  HTTPRIO rio;
  rio.setURL(standin_.soapUrl());
  // Decodes the expected base64 column back to raw bytes for the call, so the recorded text must
  // equal the client's own encoding of them.
  const auto bytesOf = [&](int i) { return QByteArray::fromBase64(values[i].toLatin1()); };
  QString reply;
  switch (op) {
    case Op::GetUserInfo:
      reply = rio.GetUserInfo(values[0], values[1]);
      break;
    case Op::SendVoiceText:
    case Op::SendVoiceFile:
      reply = rio.SendVoice(values[0], values[1], values[2], values[3], values[4], bytesOf(5), values[6], values[7],
                            values[8]);
      break;
    case Op::SendMMS:
      reply = rio.SendMMS(values[0], values[1], values[2], values[3], values[4], bytesOf(5), values[6]);
      break;
    case Op::SendFax:
      reply = rio.SendFax(values[0], values[1], values[2], values[3], values[4], bytesOf(5), values[6]);
      break;
  }
  // The service understood the call: a login record or a task number.
  if (op == Op::GetUserInfo) {
    // A login reply starts with the code 000 and the uid, unescaped.
    QVERIFY2(reply.startsWith("000/李<四>/"), qPrintable(reply));
  } else {
    QVERIFY2(IsTaskNumber(reply), qPrintable(reply));
  }

  const QList<RecordedRequest> requests = standin_.requests();
  // Exactly one HTTP request per call.
  QCOMPARE(requests.size(), 1);
  const RecordedRequest& r = requests[0];
  QCOMPARE(r.method, QString("POST"));
  QCOMPARE(r.path, QString("/Service.asmx"));
  // Header names are looked up in lower case, whatever case the client sent.
  QCOMPARE(r.headers.value("content-type"), QString("text/xml; charset=\"utf-8\""));
  QCOMPARE(r.headers.value("soapaction"), "\"http://tempuri.org/" + operation + "\"");
  QCOMPARE(r.headers.value("user-agent"), QString("Borland SOAP 1.2"));
  const Call call = readCall(r.body);
  QCOMPARE(call.operation, operation);
  QVERIFY(call.allInServiceNamespace);
  QCOMPARE(call.names, names);
  // Names and values are compared as lists, so the order of the parameters matters as well as
  // their text.
  QCOMPARE(call.values, values);
}

void TstServiceSoapWire::faultRaises() {
  HTTPRIO rio;
  rio.setURL(standin_.soapUrl());
  try {
    // The generic call with an operation the service does not know; the service answers with a
    // Fault that names it.
    rio.call("NoSuchOperation", {{"uid", QString("x")}});
    QFAIL("no error raised");
  } catch (const SoapFault& fault) {
    QVERIFY2(fault.message().contains("NoSuchOperation"), qPrintable(fault.message()));
  }
}

void TstServiceSoapWire::failuresRaise_data() {
  QTest::addColumn<QString>("failMode");
  QTest::newRow("500 without a fault") << "http500";
  QTest::newRow("garbage") << "garbage";
  QTest::newRow("cut-off reply") << "truncated";
  QTest::newRow("connection closed") << "close";
  QTest::newRow("slower than the time-out") << "slow";
  QTest::newRow("longer than a reply may be") << "huge";
}

void TstServiceSoapWire::failuresRaise() {
  QFETCH(QString, failMode);
  // The next single request fails in the given mode; "slow" delays the answer by 3000 ms, longer
  // than either time-out set below.
  QVERIFY(standin_.failNext(failMode, 1, failMode == "slow" ? 3000 : 0));
  HTTPRIO rio;
  rio.setURL(standin_.soapUrl());
  rio.setTimeouts({2000, 800});
  try {
    const QString reply = rio.GetUserInfo("李<四>", "p&w \"d'");
    QFAIL(qPrintable("no error raised, reply: " + reply));
  } catch (const SoapFault& fault) {
    QFAIL(qPrintable("not a fault of the service: " + fault.message()));
  } catch (const SoapError& error) {
    QVERIFY(!error.message().isEmpty());
    // A reply over the size limit raises a message containing "larger than".
    if (failMode == "huge") QVERIFY2(error.message().contains("larger than"), qPrintable(error.message()));
  }
  // Even a failed call makes exactly one request.
  QCOMPARE(standin_.requests().size(), 1);
}

void TstServiceSoapWire::unreachableRaises() {
  StandinFixture gone;
  // The URL of a fixture stopped right after it started leads to a port where nothing answers.
  QVERIFY(gone.start({}));
  const QString url = gone.soapUrl();
  gone.stop();
  HTTPRIO rio;
  rio.setURL(url);
  QVERIFY_THROWS_EXCEPTION(SoapError, rio.SendMMS("u", "p", "13800000000", "t", "c", QByteArray("x"), "a.gif"));
}

// A core application without GUI provides the event loop the network calls need.
QTEST_GUILESS_MAIN(TstServiceSoapWire)
#include "tst_service_soapwire.moc"
