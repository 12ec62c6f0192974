// The webs program as a process: an argument list it refuses ends it at once, and a page that
// navigates to an address containing "windows_close" ends it when that document completes.
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// A small HTTP server on the loopback: "/" answers a page whose script goes to the address
// given, every other path answers a plain page. It records the paths asked for.
class PageServer : public QObject {
 public:
  // Every queued connection gets a readyRead handler and is deleted once it disconnects. Both
  // lambdas use the socket itself as their context object, so they are dropped along with it.
  explicit PageServer(const QByteArray& next) : next_(next) {
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  // Port 0 lets the system pick a free loopback port; url() reads that port back, so it is only
  // meaningful after listen() succeeds.
  bool listen() { return server_.listen(QHostAddress::LocalHost, 0); }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()); }
  const QList<QByteArray>& paths() const { return paths_; }

 private:
  // Bytes are collected per socket until the blank line that ends the headers arrives, and any
  // body is ignored. The path is the second space-separated word of the request line, so "GET
  // /next HTTP/1.1" records "/next".
  void answer(QTcpSocket* socket) {
    QByteArray& request = pending_[socket];
    request += socket->readAll();
    if (!request.contains("\r\n\r\n")) return;
    const QByteArray path = request.split(' ').value(1);
    pending_.remove(socket);
    paths_.append(path);
    QByteArray body;
    QByteArray status = "200 OK";
    // The root page waits 300 ms and then sets location.href to next_, so the test can watch the
    // program follow a scripted navigation.
    if (path == "/") {
      body = "<html><body><p>start</p><script>setTimeout(function(){location.href='" + next_ +
             "';},300);</script></body></html>";
    } else if (path == "/favicon.ico") {
      status = "404 Not Found";
    } else {
      body = "<html><body><p>next</p></body></html>";
    }
    // One response per connection: Connection: close plus the disconnect mean each later request
    // arrives on a new socket and starts a new pending_ entry.
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  QByteArray next_;
  QList<QByteArray> paths_;
  // Partial requests keyed by socket. An entry is removed once its headers are complete.
  QHash<QTcpSocket*, QByteArray> pending_;
};

}  // namespace

class TstWebsProcess : public QObject {
  Q_OBJECT

  QTemporaryDir config_;
  // Both temporary directories live as long as the test object, so every process started here
  // shares them. The raise socket appears in runtime_.
  QTemporaryDir runtime_;

  // The program's config and runtime directories are pointed at the temporary ones, and the
  // screenshot variable is removed from the copied environment. Its stderr is forwarded to the
  // test's own output, while stdout stays readable by the tests.
  void start(QProcess& process, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    env.remove(QStringLiteral("VISTREL_SCREENSHOT"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(WEBS_BIN), args);
    QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
  }

  // The same seven-value list as in the argument tests, with only the url varying.
  static QStringList Seven(const QString& url) {
    return {QStringLiteral("咨询客服"), QStringLiteral("'"),   QStringLiteral("'"), url,
            QStringLiteral("558"),      QStringLiteral("455"), QStringLiteral("0")};
  }

 private slots:
  void refusedArguments_data() {
    QTest::addColumn<QStringList>("args");
    // Port 9 on the loopback is never served here; these lists are refused before any page would
    // load.
    const QStringList seven = Seven(QStringLiteral("http://127.0.0.1:9/"));
    QTest::newRow("six") << seven.mid(0, 6);
    QStringList blank = seven;
    blank[1] = QStringLiteral(" ");
    QTest::newRow("one a single blank") << blank;
    QStringList empty = seven;
    empty[6] = QString();
    QTest::newRow("last empty") << empty;
    QTest::newRow("an unknown option") << QStringList{QStringLiteral("--bogus")};
  }

  // The program ends by itself before any window exists (a window stays until it is closed).
  void refusedArguments() {
    QFETCH(QStringList, args);
    QProcess process;
    start(process, args);
    // A refused list must end on its own within ten seconds, with exit code 0 and nothing on
    // stdout.
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
  }

  void answersOnTerminal_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("start");  // how the output begins
    const QString version = QStringLiteral("webs " WEBS_VERSION "\n");
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << version;
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << version;
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << QStringLiteral("Usage: ");
    QTest::newRow("-h with a stray argument")
        << QStringList{QStringLiteral("-h"), QStringLiteral("x")} << QStringLiteral("Usage: ");
  }

  // --version and --help print and end without a window, also without a display.
  void answersOnTerminal() {
    QFETCH(QStringList, args);
    QFETCH(QString, start);
    QProcess process;
    // With the platform and display variables removed, the program must answer without connecting
    // to any display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(WEBS_BIN), args);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    QVERIFY2(output.startsWith(start), qPrintable(output));
    // Help output only has to start with "Usage: " and mention --version, whereas version output
    // must be exactly the one line.
    if (start.startsWith(QStringLiteral("Usage")))
      QVERIFY2(output.contains(QStringLiteral("--version")), qPrintable(output));
    else
      QCOMPARE(output, start);
  }

  // The address ends the program when it contains windows_close anywhere, in the path or the
  // query. The match is case-sensitive.
  void windowsClose_data() {
    QTest::addColumn<QByteArray>("next");
    QTest::addColumn<bool>("ends");
    QTest::newRow("windows_close in the query") << QByteArray("/bye?windows_close") << true;
    QTest::newRow("windows_close in the path") << QByteArray("/windows_close.html") << true;
    QTest::newRow("other address") << QByteArray("/next") << false;
    QTest::newRow("other case") << QByteArray("/bye?WINDOWS_CLOSE") << false;
  }

  void windowsClose() {
    QFETCH(QByteArray, next);
    QFETCH(bool, ends);
    PageServer server(next);
    QVERIFY(server.listen());
    QProcess process;
    start(process, Seven(server.url()));
    // The first page loads and the program goes on running until its script navigates.
    QTRY_VERIFY_WITH_TIMEOUT(server.paths().contains(next), 60000);
    QVERIFY(server.paths().contains("/"));
    if (ends) {
      QVERIFY(process.waitForFinished(30000));
      QCOMPARE(process.exitStatus(), QProcess::NormalExit);
      QCOMPARE(process.exitCode(), 0);
    } else {
      // A program that must stay still has to be running after three seconds; it is then killed so
      // it does not outlive the test.
      QVERIFY(!process.waitForFinished(3000));
      process.kill();
      process.waitForFinished(10000);
    }
  }

  // The program that started webs brings its window to the front with "raise" on the
  // socket named after the process; webs answers "raised".
  void raiseChannel() {
    PageServer server("/next");
    QVERIFY(server.listen());
    QProcess process;
    start(process, Seven(server.url()));
    // The socket path is runtime_ plus vistrel- and the process id, so the test can find the
    // socket without any output from the program.
    const QString path = runtime_.path() + QStringLiteral("/vistrel-%1.sock").arg(process.processId());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 30000);
    QLocalSocket socket;
    socket.connectToServer(path);
    QVERIFY(socket.waitForConnected(5000));
    socket.write("raise\n");
    // Waits for a complete line; a partial read would fail the comparison below.
    QTRY_VERIFY_WITH_TIMEOUT(socket.canReadLine(), 10000);
    QCOMPARE(socket.readLine(), QByteArray("raised\n"));
    socket.disconnectFromServer();
    process.terminate();
    QVERIFY(process.waitForFinished(10000));
  }
};

QTEST_GUILESS_MAIN(TstWebsProcess)
#include "tst_webs_process.moc"
