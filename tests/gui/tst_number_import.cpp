// The number import dialog through the real windows: the button of each mode, the import
// view's guesses and the user's changes, the summary and the rejected rows (listed and
// saved), the SMS mode's rules, the address-book mode's columns and group, a sheet
// without a row to import, a text file too large, a workbook damaged past its first rows,
// and the messages.
#include <QTest>

#include <memory>

#include "app/AppContext.h"
#include "contacts/Unit9.h"
#include "data/Database.h"
#include "data/RecordsExport.h"
#include "sms/Unit3.h"
#include "support/FakeDialogs.h"
#include "support/Screenshot.h"
#include "support/TempInstall.h"
#include "unit/sheets_zip.h"
#include "widgets/NumberListWidget.h"

// Each test slot gets a fresh install, fake dialogs and program context from init, and cleanup
// drops them again, so no database rows, box text or queued dialog answers carry from one test
// into the next.
class TstNumberImport : public QObject {
  Q_OBJECT

  std::unique_ptr<TempInstall> install;
  // Stands in for the program's message and file dialogs: tests queue file answers with queueFile
  // and read what was shown through texts() and shown.
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<AppContext> ctx;
  // Points into ctx rather than owning the dialog, so it is only valid between init and cleanup.
  TForm9* dialog = nullptr;

  // The mode and path are set before show, so the dialog is opened with them. QVERIFY here only
  // returns from this helper, so a window that never appears lets the calling test run on and fail
  // at its own checks.
  void open(const QString& mode, const QString& path) {
    dialog->actionpg->setText(mode);
    dialog->Edit1->setText(path);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
  }
  // Joins each telbook row's cells with '|' in the selected column order, so a row holding only a
  // number reads like "13800000002||||demo|0".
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
  // The install is created before the context so the context starts over its files; uid "demo" is
  // what later shows in each imported contact's uid cell.
  void init() {
    install = std::make_unique<TempInstall>();
    dialogs = std::make_unique<FakeDialogs>();
    ctx = std::make_unique<AppContext>();
    ctx->session.uid = QStringLiteral("demo");
    dialog = ctx->form9;
  }
  // Torn down in reverse order of creation, so the context goes before the install under it.
  void cleanup() {
    ctx.reset();
    dialogs.reset();
    install.reset();
  }

  // Any mode text other than form3 or form12, including an empty one, gets the address-book
  // button.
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
    // Exactly the expected button must be visible and the other two hidden.
    for (QPushButton* b : {dialog->LbSpeedButton1, dialog->LbSpeedButton2, dialog->LbSpeedButton4})
      QCOMPARE(b->isVisible(), b->objectName() == visible);
  }

  // The SMS mode: the header row found, short values and repeats (in the sheet and in the
  // box) left out and listed with their rows.
  void smsModeTakesLongValues() {
    const QString path = install->file(QStringLiteral("numbers.xlsx"));
    // The header is sheet row 1, so the values land on rows 2 to 6. Row 3 has nine digits and is
    // rejected, row 4 is blank and is neither imported nor counted, row 5 repeats row 2, and row 6
    // repeats the box. That gives 1 to import, 1 invalid and 2 repeats.
    const ExportResult written = ExportNumberTextToSheet(
        path, QStringLiteral("手机号码"), QStringLiteral("13800000001\n123456789\n\n13800000001\n13900000002"));
    QVERIFY2(written.ok, qPrintable(written.message));
    // Putting this number in the SMS box first is what makes sheet row 6 a repeat.
    ctx->form3->numbers->setText(QStringLiteral("13900000002\n"));
    open(QStringLiteral("form3"), path);
    QTRY_COMPARE(dialog->importView->summary->text(), QStringLiteral("将导入 1 行；1 行号码无效，2 行重复"));
    QVERIFY(dialog->importView->headerBox->isChecked());
    QCOMPARE(dialog->importView->rejectedList->toPlainText(),
             QStringLiteral("第 3 行：号码位数不对\n第 5 行：号码与第 2 行重复\n第 6 行：号码已在列表中"));
    QCOMPARE(dialog->groupLabel->text(), QStringLiteral("导入到发送短信的号码框"));
    dialog->LbSpeedButton2->click();
    // The imported number is added after what the box already held.
    QTRY_COMPARE(ctx->form3->numbers->text(), QStringLiteral("13900000002\n13800000001"));
    QCOMPARE(dialogs->texts(),
             QStringList{QStringLiteral("数据导入成功!\n已导入 1 行；1 行号码无效，2 行重复（未导入）")});
    QVERIFY(!dialog->isVisible());
  }

  // The address book: the number column found after the name, the columns mapped by their
  // headers, the group named; a row without a number is rejected, not the end of the sheet.
  void addressBookModeMapsTheColumns() {
    // Data rows 2 to 5: a full contact, a number alone, a name without a number (the one invalid
    // row), and one more contact after it. That the last one is counted shows a missing number
    // does not end the sheet.
    install->writeFile(QStringLiteral("contacts.csv"),
                       QStringLiteral("姓名,手机,备注,其它联系方式\n张三,13800000001,客户,010-1\n,13800000002\n空号,,"
                                      "\n王五,13800000003\n")
                           .toUtf8());
    open(QStringLiteral("form4"), install->file(QStringLiteral("contacts.csv")));
    QTRY_COMPARE(dialog->importView->summary->text(), QStringLiteral("将导入 3 行；1 行号码无效，0 行重复"));
    // Column indexes are zero-based and follow the header order: name 0, number 1, memo 2, other
    // 3.
    QCOMPARE(dialog->importView->numberColumnBox->currentIndex(), 1);
    QCOMPARE(dialog->importView->nameColumn(), 0);
    QCOMPARE(dialog->importView->otherColumn(), 3);
    QCOMPARE(dialog->importView->memoColumn(), 2);
    QCOMPARE(dialog->groupLabel->text(), QStringLiteral("导入到分组：我的目录"));
    QVERIFY(
        !SaveScreenshot(dialog, QStringLiteral("gui-shots"), QStringLiteral("number-import-address-book")).isEmpty());
    dialog->LbSpeedButton1->click();
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(contacts(),
             (QStringList{"13800000001|张三|010-1|客户|demo|0", "13800000002||||demo|0", "13800000003|王五|||demo|0"}));
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("数据导入成功!\n已导入 3 行；1 行号码无效，0 行重复（未导入）"
                                                          "\n导入到分组：我的目录")});
  }

  // The user changes the guesses: no header, another number column.
  void choicesChangeTheSummary() {
    // There is no header line, and both rows share the second column's value. Taking the first
    // column gives two distinct numbers.
    install->writeFile(QStringLiteral("two.csv"), "13800000001,13900000001\n13800000002,13900000001\n");
    open(QStringLiteral("form3"), install->file(QStringLiteral("two.csv")));
    QTRY_COMPARE(dialog->importView->summary->text(), QStringLiteral("将导入 2 行；0 行号码无效，0 行重复"));
    QVERIFY(!dialog->importView->headerBox->isChecked());
    // With the second column, both rows hold 13900000001, so one is imported and one is a repeat.
    dialog->importView->numberColumnBox->setCurrentIndex(1);
    QTRY_COMPARE(dialog->importView->summary->text(), QStringLiteral("将导入 1 行；0 行号码无效，1 行重复"));
    // Marking a header turns the first row into the header, leaving one data row and no repeat.
    dialog->importView->headerBox->setChecked(true);
    QTRY_COMPARE(dialog->importView->summary->text(), QStringLiteral("将导入 1 行；0 行号码无效，0 行重复"));
    // The rejected rows are saved where the user says.
    install->writeFile(QStringLiteral("bad.csv"), "号码\n123\n13800000001\n");
    dialog->Edit1->setText(install->file(QStringLiteral("bad.csv")));
    // The view is given the new path directly; the test does not rely on a change to the box alone
    // to load the file.
    dialog->importView->setFile(dialog->Edit1->text());
    // "123" is rejected, so the view has a row to save.
    QTRY_VERIFY(dialog->importView->saveRejected->isEnabled());
    // Answers the file dialog that the save button opens next.
    dialogs->queueFile(install->file(QStringLiteral("rejected.xlsx")));
    dialog->importView->saveRejected->click();
    QVERIFY(QFile::exists(install->file(QStringLiteral("rejected.xlsx"))));
    QVERIFY(dialogs->texts().last().startsWith(QStringLiteral("已将 1 行保存到")));
  }

  void addressBookModeWithoutRowsFails() {
    // Both data rows are rejected: one has no number and "12" is too short.
    install->writeFile(QStringLiteral("empty.csv"), "号码,姓名\n,张三\n12,李四\n");
    open(QStringLiteral("form4"), install->file(QStringLiteral("empty.csv")));
    QTRY_COMPARE(dialog->importView->summary->text(), QStringLiteral("将导入 0 行；2 行号码无效，0 行重复"));
    dialog->LbSpeedButton1->click();
    QTRY_COMPARE(dialogs->texts().size(), 1);
    QVERIFY(contacts().isEmpty());
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("没有可导入的行：将导入 0 行；2 行号码无效，0 行重复")});
    // After a refused import the dialog stays open.
    QVERIFY(dialog->isVisible());
  }

  // A text file past a limit of the reader after many good rows: the view names the file
  // and the row, and nothing can be imported.
  void smsModeTakesNothingOfAFileTooLarge() {
    QByteArray csv = "号码\n";
    // The header plus 3000 numbers fill rows 1 to 3001.
    for (int row = 1; row <= 3000; ++row) csv += QByteArray::number(13800000000LL + row) + '\n';
    // This line is row 3002, with 4097 characters, one over the 4096 named in the message.
    csv += QByteArray(4097, '1') + '\n';
    install->writeFile(QStringLiteral("big.csv"), csv);
    ctx->form3->numbers->setText(QStringLiteral("13900000002\n"));
    open(QStringLiteral("form3"), install->file(QStringLiteral("big.csv")));
    QTRY_VERIFY(dialog->importView->summary->text().contains(QStringLiteral("第 3002 行超过 4096 个字符")));
    QVERIFY(!dialog->LbSpeedButton2->isEnabled());
    // The box keeps its old content because nothing was imported.
    QCOMPARE(ctx->form3->numbers->text(), QStringLiteral("13900000002\n"));
  }

  // A workbook saved with a shared string table damaged past what its first rows use: the
  // first rows show at once, the analysis names the file and the damaged part, and nothing
  // can be imported.
  void smsModeTakesNothingOfAWorkbookDamagedFurtherIn() {
    // The header row uses shared strings 0 and 1.
    QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>";
    QByteArray shared = "<si><t>手机</t></si><si><t>姓名</t></si>";
    for (int r = 2; r <= 60; ++r) {
      const QByteArray n = QByteArray::number(r);
      // Row r uses strings 2r-2 and 2r-1, so row 2 uses 2 and 3.
      rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + QByteArray::number(2 * r - 2) +
              "</v></c><c r=\"B" + n + "\" t=\"s\"><v>" + QByteArray::number(2 * r - 1) + "</v></c></row>";
      // Only rows 2 to 40 get intact strings, indexes 2 to 79; row 41 would use index 80, which is
      // the broken entry below.
      if (r <= 40)
        shared += "<si><t>" + QByteArray::number(13800000000LL + r) + "</t></si><si><t>客户" + n + "</t></si>";
    }
    shared += "<si><t>13800000041</si>";  // the end tag of the text is missing
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    // Ends with '/' so part types can be appended; chopped(1) drops it for the r namespace.
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const QString path = install->file(QStringLiteral("saved.xlsx"));
    const QList<QPair<QString, QByteArray>> parts{
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<workbook " + ns + " xmlns:r=\"" + rel.chopped(1) +
                                "\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
             "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/sharedStrings.xml", "<sst " + ns + ">" + shared + "</sst>"},
        {"xl/worksheets/sheet1.xml", "<worksheet " + ns + "><sheetData>" + rows + "</sheetData></worksheet>"}};
    QVERIFY(sheets_zip::writeZip(path, parts));
    ctx->form3->numbers->setText(QStringLiteral("13900000002\n"));
    open(QStringLiteral("form3"), path);
    QVERIFY(dialog->importView->fileError->isHidden());
    // This is checked right after open, without waiting: the header is taken, so sheet rows 2 to
    // 20 give 19 preview rows, all before the broken entry.
    QCOMPARE(dialog->importView->table->rowCount(), 19);
    QCOMPARE(dialog->importView->table->item(0, 0)->text(), QStringLiteral("13800000002"));
    QCOMPARE(dialog->importView->table->item(18, 1)->text(), QStringLiteral("客户20"));
    const QString told = QStringLiteral("无法读取“saved.xlsx”：part xl/sharedStrings.xml");
    // The full analysis finishes later, so this waits for it.
    QTRY_VERIFY2(dialog->importView->summary->text().startsWith(told), qPrintable(dialog->importView->summary->text()));
    QVERIFY(!dialog->LbSpeedButton2->isEnabled());
    QVERIFY(!SaveScreenshot(dialog, QStringLiteral("gui-shots"), QStringLiteral("number-import-damaged-workbook"))
                 .isEmpty());
    QCOMPARE(ctx->form3->numbers->text(), QStringLiteral("13900000002\n"));
  }

  void noPath() {
    // A path of spaces only counts as no path.
    open(QStringLiteral("form3"), QStringLiteral("   "));
    dialog->LbSpeedButton2->click();
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text, QStringLiteral("请正确选择相关路径！"));
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Warning);
    QVERIFY(dialog->isVisible());
  }

  void browsePutsThePathIntoTheBox() {
    open(QStringLiteral("form4"), QString());
    // Answers the file dialog that the browse button opens.
    dialogs->queueFile(QStringLiteral("/tmp/客户.xls"));
    dialog->btsch->click();
    QCOMPARE(dialog->Edit1->text(), QStringLiteral("/tmp/客户.xls"));
    QCOMPARE(dialogs->fileAsks.value(0).caption, QStringLiteral("请选择相应的Excel文件"));
  }
};

// QTEST_MAIN runs each private slot as a test, with init before it and cleanup after it.
QTEST_MAIN(TstNumberImport)
#include "tst_number_import.moc"
