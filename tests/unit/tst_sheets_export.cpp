// Export of record lists and number lists to .xlsx: layout, formatting, the
// round trip through the sheet reader, and failures that keep what exists.
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/RecordsExport.h"
#include "data/SheetReader.h"
#include "sheets_zip.h"
#include "sms/SentLog.h"

namespace {

using Rows = QList<QStringList>;

ExportResult exportRows(const QString& path, const ExportTable& table, const Rows& rows) {
  return ExportRecordsToSheet(path, table, [&rows](SheetRowWriter& out) {
    for (const QStringList& row : rows)
      if (!out.addRow(row)) return false;
    return true;
  });
}

Rows readBack(const QString& path, int columns, int sheet = 0) {
  Rows rows;
  QString error;
  if (!ReadWorksheetRows(
          path, sheet, 1, columns,
          [&](int, const QStringList& cells) {
            rows.append(cells);
            return true;
          },
          &error))
    rows.append({QStringLiteral("read failed: ") + error});
  return rows;
}

struct Cell {
  QString ref;
  int style = 0;
};

// The cells of the first worksheet as written: reference and style index.
QList<Cell> sheetCells(const QString& path) {
  QList<Cell> cells;
  QXmlStreamReader xml(sheets_zip::readPart(path, "xl/worksheets/sheet1.xml"));
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"c")
      cells.append(
          {xml.attributes().value(QLatin1String("r")).toString(), xml.attributes().value(QLatin1String("s")).toInt()});
  return cells;
}

struct CellFormat {
  QString font;
  double size = 0;
  QStringList borders;  // styles of left, right, top, bottom
};

// The font and borders of each cell format (cellXfs) of the workbook.
QList<CellFormat> cellFormats(const QString& path) {
  QXmlStreamReader xml(sheets_zip::readPart(path, "xl/styles.xml"));
  QList<QPair<QString, double>> fonts;
  QList<QStringList> borders;
  QList<CellFormat> formats;
  QString section;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const auto name = xml.name();
    const auto a = xml.attributes();
    if (name == u"fonts" || name == u"borders" || name == u"cellXfs" || name == u"cellStyleXfs") {
      section = name.toString();
    } else if (section == "fonts" && name == u"font") {
      fonts.append(QPair<QString, double>());
    } else if (section == "fonts" && name == u"name") {
      fonts.last().first = a.value(QLatin1String("val")).toString();
    } else if (section == "fonts" && name == u"sz") {
      fonts.last().second = a.value(QLatin1String("val")).toDouble();
    } else if (section == "borders" && name == u"border") {
      borders.append(QStringList());
    } else if (section == "borders" && (name == u"left" || name == u"right" || name == u"top" || name == u"bottom")) {
      borders.last().append(a.value(QLatin1String("style")).toString());
    } else if (section == "cellXfs" && name == u"xf") {
      const int font = a.value(QLatin1String("fontId")).toInt();
      const int border = a.value(QLatin1String("borderId")).toInt();
      formats.append({fonts.value(font).first, fonts.value(font).second, borders.value(border)});
    }
  }
  return formats;
}

}  // namespace

class TstSheetsExport : public QObject {
  Q_OBJECT

 private slots:
  // Every record comes back from the workbook with the same texts.
  void roundTrip() {
    QTemporaryDir dir;
    const QString path = dir.filePath("sent.xlsx");
    const Rows records = {
        {"13800138000,13900139000", "成功", "2026-12-16 07:53:58", "您好，验证码 1234。"},
        {"008613800138000", "失败", "2026-01-02 00:00:00", ""},
        {"123456789012345678901234", "", "", "line one\nline two"},
        {"", "成功", "2026-12-31 23:59:59", "<&\"'> 特殊字符 ☎ 😀"},
        {"tab\tinside", "be\x07ll", "_x0041_ stays",
         "a\x01"
         "b"},
    };
    const ExportResult r = exportRows(path, ExportTables::sentLog(), records);
    QVERIFY2(r.ok, qPrintable(r.detail));
    QCOMPARE(r.rows, records.size());
    QCOMPARE(r.message, QStringLiteral("数据导出成功!\n文件：") + path);
    QCOMPARE(r.caption, QStringLiteral("导出"));
    Rows expected = {{"手机号码", "状态", "发送时间", "短信内容"}};
    expected += records;
    QCOMPARE(readBack(path, 4), expected);
  }

  // Values of a query: dates and times in the program's text form, nulls empty.
  void queryValues() {
    QTemporaryDir dir;
    const QString path = dir.filePath("voice.xlsx");
    const ExportResult r = ExportRecordsToSheet(path, ExportTables::voiceTasks(), [](SheetRowWriter& out) {
      return out.addRow(QVariantList{QStringLiteral("V2026"), 25, QVariant(), QStringLiteral("已提交"),
                                     QDateTime(QDate(2026, 12, 16), QTime(8, 5, 9))}) &&
             out.addRow(
                 QVariantList{QStringLiteral("V2027"), 1.5, QStringLiteral("a.wav"), QString(), QDate(2026, 1, 2)});
    });
    QVERIFY2(r.ok, qPrintable(r.detail));
    QCOMPARE(readBack(path, 5), Rows({{"编号", "数量", "语音文件", "状态", "时间"},
                                      {"V2026", "25", "", "已提交", "2026-12-16 08:05:09"},
                                      {"V2027", "1.5", "a.wav", "", "2026-01-02"}}));
    // Every value is a text cell, numbers included.
    const QByteArray xml = sheets_zip::readPart(path, "xl/worksheets/sheet1.xml");
    QVERIFY(xml.contains(R"(<c r="B2" s="1" t="inlineStr"><is><t>25</t></is></c>)"));
  }

  // The formatted range: A1 to the range letter and the last record's row,
  // font "宋体" 10 with thin borders; titles in row 1.
  void formatting_data() {
    QTest::addColumn<int>("table");  // 0 address book, 1 voice tasks, 2 number list
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("lastCell");
    QTest::newRow("address book, e") << 0 << 3 << "E4";
    QTest::newRow("empty list: titles only") << 0 << 0 << "E1";
    QTest::newRow("voice tasks: range past the data to g") << 1 << 2 << "G3";
    QTest::newRow("number list, a") << 2 << 5 << "A6";
  }
  void formatting() {
    QFETCH(int, table);
    QFETCH(int, records);
    QFETCH(QString, lastCell);
    const ExportTable t = table == 0   ? ExportTables::addressBook()
                          : table == 1 ? ExportTables::voiceTasks()
                                       : ExportTables::numberList(QStringLiteral("手机号码"));
    Rows rows;
    for (int i = 0; i < records; ++i) rows.append(QStringList(t.columns.size(), QString::number(i)));
    QTemporaryDir dir;
    const QString path = dir.filePath("f.xlsx");
    QVERIFY(exportRows(path, t, rows).ok);

    // Every cell of the range exists (borders need a cell) and nothing else.
    const QList<Cell> cells = sheetCells(path);
    QStringList refs;
    for (const Cell& c : cells) refs << c.ref;
    QStringList wanted;
    const char16_t last = lastCell.at(0).unicode();
    const int lastRow = lastCell.mid(1).toInt();
    for (int row = 1; row <= lastRow; ++row)
      for (char16_t col = u'A'; col <= last; ++col) wanted << QString(QChar(col)) + QString::number(row);
    QCOMPARE(refs, wanted);
    QVERIFY(sheets_zip::readPart(path, "xl/worksheets/sheet1.xml")
                .contains(QStringLiteral("<dimension ref=\"A1:%1\"/>").arg(lastCell).toUtf8()));

    const QList<CellFormat> formats = cellFormats(path);
    for (const Cell& c : cells) {
      QVERIFY2(c.style > 0 && c.style < formats.size(), qPrintable(c.ref));
      const CellFormat& f = formats.at(c.style);
      QCOMPARE(f.font, QStringLiteral("宋体"));
      QCOMPARE(f.size, 10.0);
      QCOMPARE(f.borders, QStringList({"thin", "thin", "thin", "thin"}));
    }
    QCOMPARE(readBack(path, int(t.columns.size())).value(0), t.titles());
    // The one worksheet keeps the name of a new workbook's first sheet.
    QVERIFY(sheets_zip::readPart(path, "xl/workbook.xml").contains(R"(<sheet name="Sheet1")"));
  }

  // A number list: line breaks, commas and semicolons separate numbers,
  // blanks are dropped, an empty piece is a row of its own.
  void numberText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("semicolon and line break") << "a;b\nc" << QStringList{"a", "b", "c"};
    QTest::newRow("two lines, one with two numbers")
        << "13800138000\r\n13900139000;13700137000" << QStringList{"13800138000", "13900139000", "13700137000"};
    QTest::newRow("trailing line break: empty last row") << "a\nb\n" << QStringList{"a", "b", ""};
    QTest::newRow("blanks inside numbers") << "138 0013 8000,139" << QStringList{"13800138000", "139"};
    QTest::newRow("two commas: empty row between") << "a,,b" << QStringList{"a", "", "b"};
  }
  void numberText() {
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QCOMPARE(NumberTextPieces(text), pieces);
    QTemporaryDir dir;
    const QString path = dir.filePath("n.xlsx");
    const ExportResult r = ExportNumberTextToSheet(path, QStringLiteral("被叫号码"), text);
    QVERIFY2(r.ok, qPrintable(r.detail));
    Rows expected = {{"被叫号码"}};
    for (const QString& p : pieces) expected.append({p});
    QCOMPARE(readBack(path, 1), expected);
  }

  void emptyNumberTextExportsNothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath("n.xlsx");
    const ExportResult r = ExportNumberTextToSheet(path, QStringLiteral("手机号码"), QString());
    QVERIFY(r.nothing);
    QVERIFY(!r.ok);
    QVERIFY(r.message.isEmpty());
    QVERIFY(!QFile::exists(path));
  }

  // A cell takes at most 32767 characters: longer texts (a large batch of
  // numbers) are cut there and counted, the rest of the export goes on.
  void overlongCell() {
    QTemporaryDir dir;
    const QString path = dir.filePath("long.xlsx");
    QString numbers;
    for (int i = 0; i < 5000; ++i) numbers += QStringLiteral("138%1,").arg(i, 8, 10, QChar(u'0'));
    const ExportResult r = exportRows(path, ExportTables::sentLog(), {{numbers, "成功", "", "x"}, {"139", "", "", ""}});
    QVERIFY2(r.ok, qPrintable(r.detail));
    QCOMPARE(r.cutCells, 1);
    // the user is told; a cut cell is not a plain success
    QVERIFY(r.message.startsWith(QStringLiteral("数据导出成功!")));
    QVERIFY(r.message.contains(QStringLiteral("有 1 个单元格")));
    const Rows back = readBack(path, 4);
    QCOMPARE(back.size(), 3);
    QCOMPARE(back[1][0], numbers.left(kSheetMaxCellChars));
    QCOMPARE(back[1][1], QStringLiteral("成功"));
    QCOMPARE(back[2][0], QStringLiteral("139"));
  }

  // A failed export reports the failure and leaves no file, and an existing
  // file of that name unchanged.
  void failures_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("the query fails midway") << 0;
    QTest::newRow("no such folder") << 1;
    QTest::newRow("invalid range letter") << 2;
  }
  void failures() {
    QFETCH(int, kind);
    QTemporaryDir dir;
    QString path = dir.filePath("old.xlsx");
    {
      QFile old(path);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("previous content");
    }
    ExportTable table = ExportTables::addressBook();
    if (kind == 1) path = dir.filePath("missing/out.xlsx");
    if (kind == 2) table.rangeLetter = "4";
    const ExportResult r = ExportRecordsToSheet(path, table, [](SheetRowWriter& out) {
      out.addRow(QStringList{"13800138000", "张三"});
      return false;  // the source failed after one row
    });
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("导入数据出错！请检查文件的格式是否正确！"));
    QCOMPARE(r.caption, QStringLiteral("提示信息"));
    QVERIFY(!r.detail.isEmpty());
    QFile old(dir.filePath("old.xlsx"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("previous content"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.xlsx"});
  }

  // The sent-log workbook: the records as always on the first sheet, and every number on
  // the sheet "号码", formatted like the first.
  void sentLogNumbersSheet() {
    QTemporaryDir dir;
    const QString path = dir.filePath("sent.xlsx");
    const QList<QVariantList> records = {
        {"13800000001,13800000002", "成功", QDateTime(QDate(2026, 12, 16), QTime(8, 5, 9)), "通知"},
        {"", "失败", "2026-12-17 09:00:00", "无号码"},
        {"13900000009", "失败", "2026-12-18 10:00:00", "再试"}};
    const ExportResult r = SentLog::exportWorkbook(path, [&](const std::function<bool(const QVariantList&)>& each) {
      for (const QVariantList& rec : records)
        if (!each(rec)) return false;
      return true;
    });
    QVERIFY2(r.ok, qPrintable(r.detail));
    QCOMPARE(r.rows, 3);
    QCOMPARE(r.message, QStringLiteral("数据导出成功!\n文件：") + path);
    const QByteArray book = sheets_zip::readPart(path, "xl/workbook.xml");
    QVERIFY2(book.contains(R"(<sheet name="Sheet1" sheetId="1")") &&
                 book.contains(QStringLiteral(R"(<sheet name="号码" sheetId="2")").toUtf8()),
             book.constData());
    QCOMPARE(readBack(path, 4).size(), 4);
    QCOMPARE(readBack(path, 3, 1), Rows({{"发送时间", "手机号码", "状态"},
                                         {"2026-12-16 08:05:09", "13800000001", "成功"},
                                         {"2026-12-16 08:05:09", "13800000002", "成功"},
                                         {"2026-12-18 10:00:00", "13900000009", "失败"}}));
    QVERIFY(sheets_zip::readPart(path, "xl/worksheets/sheet2.xml").contains(R"(<dimension ref="A1:C4"/>)"));
    QCOMPARE(readBack(path, 1, 2), Rows({{"read failed: the workbook has no worksheet 3"}}));
  }

  // The sent-log pane exports its records read as UTF-8 texts, not as values: the workbook
  // is the one the values give, whatever the file holds (numbers, nulls, blobs, bad UTF-8,
  // a byte order mark, "_x" sequences, control characters, texts longer than a cell).
  void textRecordsWriteWhatValuesWrite() {
    QTemporaryDir dir;
    const QString file = dir.filePath("db.db");
    QString error;
    QVERIFY2(DbMaintenance::createDatabase(file, "text-rows-key", &error), qPrintable(error));
    Database db;
    db.configure(file, "text-rows-key");
    const QStringList inserts = {"'13800000001,,13800000002,', '成功', '2026-12-16 08:05:09', '【通知】明天 9 点开会'",
                                 "12345, 1.5, NULL, X'E4B8AD'",
                                 "CAST(X'3133E42C3134' AS TEXT), X'EFBBBF41', '\uFEFF开头', 'a_x0041_b _X0042_ c_'",
                                 "replace(hex(zeroblob(40000)), '00', '中'), char(1) || '控制', '', 3e100",
                                 "NULL, X'80', CAST(X'EFBBBF4243' AS TEXT), replace(hex(zeroblob(20000)), '00', 'x_')"};
    QVERIFY(db.exec("CREATE TABLE t (k INTEGER PRIMARY KEY, mobno, tag, intime, msg)").ok);
    for (const QString& values : inserts) {
      const Database::Result r = db.exec("INSERT INTO t (mobno, tag, intime, msg) VALUES (" + values + ")");
      QVERIFY2(r.ok, qPrintable(r.error));
    }
    const QString select = "SELECT mobno, tag, intime, msg FROM t ORDER BY k";
    const QString byValues = dir.filePath("values.xlsx"), byTexts = dir.filePath("texts.xlsx");
    const ExportResult a =
        SentLog::exportWorkbook(byValues, [&](const auto& record) { return db.forEachRow(select, {}, record).ok; });
    const ExportResult b = SentLog::exportWorkbookText(
        byTexts, [&](const auto& record) { return db.forEachRowText(select, {}, record).ok; });
    QVERIFY2(a.ok && b.ok, qPrintable(a.detail + b.detail));
    QCOMPARE(b.rows, a.rows);
    QCOMPARE(b.cutCells, a.cutCells);
    QCOMPARE(b.cutCells, 3);  // the long number list on both sheets, the long message
    for (const char* part : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}) {
      const QByteArray expected = sheets_zip::readPart(byValues, part);
      QVERIFY(!expected.isEmpty());
      QCOMPARE(sheets_zip::readPart(byTexts, part), expected);
    }
    const Rows records = readBack(byTexts, 4);
    QCOMPARE(records.size(), 6);
    QCOMPARE(records[2], (QStringList{"12345", "1.5", "", "中"}));
    QVERIFY(records[3][3].startsWith(QStringLiteral("a_x0041_b ")));
    QCOMPARE(records[3][1], QStringLiteral("A"));  // a leading byte order mark is not kept
    QCOMPARE(records[3][2], QStringLiteral("开头"));
    QCOMPARE(records[4][0], QString(kSheetMaxCellChars, QChar(u'中')));
    const Rows numbers = readBack(byTexts, 3, 1);
    QCOMPARE(numbers.mid(0, 4), Rows({{"发送时间", "手机号码", "状态"},
                                      {"2026-12-16 08:05:09", "13800000001", "成功"},
                                      {"2026-12-16 08:05:09", "13800000002", "成功"},
                                      {"", "12345", "1.5"}}));
  }

  // A sheet that continues goes on in "号码2" when full, its title row on top.
  void fullSheetContinues() {
    QTemporaryDir dir;
    const QString path = dir.filePath("many.xlsx");
    const ExportSheet numbers = SentLog::numbersSheet();
    const ExportResult r = ExportRecordsToSheets(path, {numbers}, [](const QList<SheetRowWriter*>& out) {
      QStringList row{"t", "", "s"};
      for (qint64 i = 0; i < kSheetMaxRecords + 2; ++i) {
        row[1] = QString::number(i);
        if (!out[0]->addRow(row)) return false;
      }
      return true;
    });
    QVERIFY2(r.ok, qPrintable(r.detail));
    QCOMPARE(r.rows, kSheetMaxRecords + 2);
    QVERIFY(sheets_zip::readPart(path, "xl/workbook.xml").contains(QStringLiteral(R"(<sheet name="号码2")").toUtf8()));
    QCOMPARE(readBack(path, 3, 1), Rows({{"发送时间", "手机号码", "状态"},
                                         {"t", QString::number(kSheetMaxRecords), "s"},
                                         {"t", QString::number(kSheetMaxRecords + 1), "s"}}));
  }

  // Exporting over an existing file replaces it.
  void replacesExistingFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("book.xlsx");
    QVERIFY(exportRows(path, ExportTables::faxLog(), {{"1", "2", "3", "4"}, {"5", "6", "7", "8"}}).ok);
    // A new workbook is readable like any document the user saves, not
    // private like the temporary file it was written as.
    QVERIFY(QFileInfo(path).permissions().testFlags(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(exportRows(path, ExportTables::faxLog(), {{"9", "", "", ""}}).ok);
    QCOMPARE(readBack(path, 4), Rows({{"号码", "通话时长", "消费", "状态"}, {"9", "", "", ""}}));
  }
};

QTEST_GUILESS_MAIN(TstSheetsExport)
#include "tst_sheets_export.moc"
