// The number import dialog through the real windows: the button of each mode, the SMS
// mode's length rule and counts, the address-book mode's contacts, its stop rule and its
// failure without any row, a text file too large, and the messages.
#include <QTest>

#include <memory>

#include "app/AppContext.h"
#include "contacts/Unit9.h"
#include "data/Database.h"
#include "data/RecordsExport.h"
#include "sms/Unit3.h"
#include "support/FakeDialogs.h"
#include "support/TempInstall.h"
#include "widgets/NumberListWidget.h"

class TstNumberImport : public QObject {
  Q_OBJECT

  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<AppContext> ctx;
  TForm9* dialog = nullptr;

  void open(const QString& mode, const QString& path) {
    dialog->actionpg->setText(mode);
    dialog->Edit1->setText(path);
    dialog->show();
  }
  QStringList contacts() {
    QStringList out;
    const Database::Result r = Database::conn1().exec(
        QStringLiteral("SELECT mobno, tname, othertel, memo, uid, tid FROM telbook ORDER BY id"));
    for (const QVariantList& row : r.rows) {
      QStringList cells;
      for (const QVariant& v : row) cells << v.toString();
      out << cells.join(u'|');
    }
    return out;
  }

 private Q_SLOTS:
  void init() {
    install = std::make_unique<TempInstall>();
    dialogs = std::make_unique<FakeDialogs>();
    ctx = std::make_unique<AppContext>();
    ctx->session.uid = QStringLiteral("demo");
    dialog = ctx->form9;
  }
  void cleanup() {
    ctx.reset();
    dialogs.reset();
    install.reset();
  }

  void buttonOfEachMode_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("visible");
    QTest::newRow("address book") << "form4"
                                  << "LbSpeedButton1";
    QTest::newRow("any other text") << ""
                                    << "LbSpeedButton1";
    QTest::newRow("SMS pane") << "form3"
                              << "LbSpeedButton2";
    QTest::newRow("voice pane") << "form12"
                                << "LbSpeedButton4";
  }
  void buttonOfEachMode() {
    QFETCH(QString, mode);
    QFETCH(QString, visible);
    open(mode, QString());
    for (QPushButton* b : {dialog->LbSpeedButton1, dialog->LbSpeedButton2, dialog->LbSpeedButton4})
      QCOMPARE(b->isVisible(), b->objectName() == visible);
  }

  void smsModeTakesLongValues() {
    const QString path = install->file(QStringLiteral("numbers.xlsx"));
    const ExportResult written = ExportNumberTextToSheet(
        path, QStringLiteral("手机号码"), QStringLiteral("13800000001\n123456789\n\n13800000001\n13900000002"));
    QVERIFY2(written.ok, qPrintable(written.message));
    ctx->form3->numbers->setText(QStringLiteral("13900000002\n"));
    open(QStringLiteral("form3"), path);
    dialog->LbSpeedButton2->click();
    QTRY_COMPARE(ctx->form3->numbers->text(), QStringLiteral("13900000002\n13800000001\n13800000001\n13900000002"));
    QCOMPARE(dialogs->texts(),
             QStringList{QStringLiteral("数据导入成功!\n导入 3 条，跳过 2 条（不是号码），其中重复 2 条。")});
    QVERIFY(!dialog->isVisible());
  }

  void addressBookModeStopsAtTheFirstEmptyNumber() {
    install->writeFile(
        QStringLiteral("contacts.csv"),
        QStringLiteral("号码,姓名,其它,备注\n13800000001,张三,010-1,客户\n13800000002\n,空号\n13800000003,王五\n")
            .toUtf8());
    open(QStringLiteral("form4"), install->file(QStringLiteral("contacts.csv")));
    dialog->LbSpeedButton1->click();
    QCOMPARE(contacts(), (QStringList{"13800000001|张三|010-1|客户|demo|0", "13800000002||||demo|0"}));
    QCOMPARE(dialogs->texts(),
             QStringList{QStringLiteral("数据导入成功!\n导入 2 条，跳过 0 条（不是号码），其中重复 0 条。")});
    QVERIFY(!dialog->isVisible());
  }

  void addressBookModeWithoutRowsFails() {
    install->writeFile(QStringLiteral("empty.csv"), "号码,姓名\n,张三\n13800000001\n");
    open(QStringLiteral("form4"), install->file(QStringLiteral("empty.csv")));
    dialog->LbSpeedButton1->click();
    QVERIFY(contacts().isEmpty());
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("导入数据出错！请检查文件的格式是否正确！")});
    QVERIFY(dialog->isVisible());
  }

  // A text file past a limit of the reader after many good rows: the box keeps what it
  // held, and the message names the file and the row.
  void smsModeTakesNothingOfAFileTooLarge() {
    QByteArray csv = "号码\n";
    for (int row = 1; row <= 3000; ++row) csv += QByteArray::number(13800000000LL + row) + '\n';
    csv += QByteArray(4097, '1') + '\n';
    install->writeFile(QStringLiteral("big.csv"), csv);
    ctx->form3->numbers->setText(QStringLiteral("13900000002\n"));
    open(QStringLiteral("form3"), install->file(QStringLiteral("big.csv")));
    dialog->LbSpeedButton2->click();
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("文件过大：“big.csv” 第 3002 行超过 4096 个字符，未导入")});
    QCOMPARE(ctx->form3->numbers->text(), QStringLiteral("13900000002\n"));
    QVERIFY(dialog->isVisible());
  }

  void noPath() {
    open(QStringLiteral("form3"), QStringLiteral("   "));
    dialog->LbSpeedButton2->click();
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text, QStringLiteral("请正确选择相关路径！"));
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Warning);
    QVERIFY(dialog->isVisible());
  }

  void browsePutsThePathIntoTheBox() {
    open(QStringLiteral("form4"), QString());
    dialogs->queueFile(QStringLiteral("/tmp/客户.xls"));
    dialog->btsch->click();
    QCOMPARE(dialog->Edit1->text(), QStringLiteral("/tmp/客户.xls"));
    QCOMPARE(dialogs->fileAsks.value(0).caption, QStringLiteral("请选择相应的Excel文件"));
  }
};

QTEST_MAIN(TstNumberImport)
#include "tst_number_import.moc"
