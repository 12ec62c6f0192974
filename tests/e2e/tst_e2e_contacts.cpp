// The address book through the real windows, against the stand-in service on a loopback
// port: after logging in, groups are made, renamed, moved and deleted; contacts are typed
// in the grid, imported from workbooks (one saved by LibreOffice) and from a UTF-8 text sheet, dragged to another
// group, searched and exported; the chosen numbers go to the SMS pane and are sent.
// Renders the panes to PNG files (VESKO_SHOTS_DIR, else e2e-shots in the temporary folder).
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "contacts/Unit4.h"
#include "contacts/Unit9.h"
#include "data/Database.h"
#include "data/RecordsExport.h"
#include "data/SheetReader.h"
#include "shell/Unit1.h"
#include "shell/Unit2.h"
#include "sms/Unit3.h"
#include "support/FakeClock.h"
#include "support/FakeDialogs.h"
#include "support/FakeLauncher.h"
#include "support/LoginSteps.h"
#include "support/Screenshot.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"
#include "widgets/NumberListWidget.h"
#include "widgets/TreeUtils.h"

namespace {

// "mobno|tname|tid" of the account's contacts, in storage order.
QStringList stored() {
  QStringList out;
  for (const QVariantList& row :
       Database::conn1().exec(QStringLiteral("SELECT mobno, tname, tid FROM telbook ORDER BY id")).rows)
    out << row[0].toString() + u'|' + row[1].toString() + u'|' + row[2].toString();
  return out;
}

}  // namespace

class TstE2eContacts : public QObject {
  Q_OBJECT

  StandinFixture service;
  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<FakeLauncher> launcher;
  std::unique_ptr<AppContext> ctx;
  QTemporaryDir work;
  TForm4* pane = nullptr;

  // Returns null when no tree item carries this key, so callers check the result before using it.
  QTreeWidgetItem* node(int id) const { return pane->tree()->nodeOf(id); }
  // The item is scrolled into view first, because its visual rect would not be a usable click
  // point otherwise; the final check on groupKey makes a missed click fail here instead of in a
  // later step.
  void clickNode(int id) {
    QTreeWidgetItem* n = node(id);
    QVERIFY(n);
    pane->TreeView1->scrollToItem(n);
    QTest::mouseClick(pane->TreeView1->viewport(), Qt::LeftButton, {}, pane->TreeView1->visualItemRect(n).center());
    QCOMPARE(pane->groupKey(), id);
  }
  // The tree reloads in the background after group changes; this polls until loading() reports
  // false.
  void treeLoaded() { QTRY_VERIFY(!pane->tree()->loading()); }
  // A new group from the tree's menu, renamed in place; its key.
  int newGroup(QAction* command, const QString& caption) {
    // The key is predicted as one above the current highest node id. On a fresh account with only
    // the root (0), the first group gets 1, which the test checks for 客户. Failures return -1
    // rather than using QVERIFY, which only works in functions returning void.
    const int key = pane->tree()->MaxNodeId() + 1;
    command->trigger();
    QTreeWidgetItem* made = node(key);
    if (!made) return -1;
    // The rename command acts on the current item, so the new node has to be made current before
    // it is triggered.
    pane->TreeView1->setCurrentItem(made);
    pane->renameGroupItem->trigger();
    auto* editor = qobject_cast<QLineEdit*>(pane->TreeView1->indexWidget(pane->TreeView1->currentIndex()));
    if (!editor) return -1;
    editor->setText(caption);
    QTest::keyClick(editor, Qt::Key_Return);
    // The rename is committed after Return, so this waits until the tree shows the new caption
    // before the key counts as valid.
    if (!QTest::qWaitFor([&] { return node(key) && node(key)->text(0) == caption; })) return -1;
    return key;
  }
  QLineEdit* cellEditor(int row, int column) {
    const QModelIndex cell = pane->model()->index(row, column);
    QLineEdit* editor = nullptr;
    // The delegate editor appears asynchronously; the lambda assigns it while polling, and the
    // result is null if qWaitFor times out.
    if (!QTest::qWaitFor([&] { return (editor = qobject_cast<QLineEdit*>(pane->wwDBGrid1->indexWidget(cell))); }))
      return nullptr;
    return editor;
  }
  // "新增", the number typed, Tab, the name entered, Enter.
  void typeContact(const QString& number, const QString& name) {
    // The new row is appended at the end, so the row count taken before the click is its index;
    // column 1 holds the number and column 2 the name.
    const int row = pane->model()->rowCount();
    QTest::mouseClick(pane->btadd, Qt::LeftButton);
    QLineEdit* editor = cellEditor(row, 1);
    QVERIFY(editor);
    QTest::keyClicks(editor, number);
    QTest::keyClick(editor, Qt::Key_Tab);
    editor = cellEditor(row, 2);
    QVERIFY(editor);
    editor->insert(name);  // as an input method commits it
    QTest::keyClick(editor, Qt::Key_Return);
    // editedRow() drops back to -1 once the row has been posted, so the next contact starts from a
    // clean grid.
    QTRY_COMPARE(pane->model()->editedRow(), -1);
  }
  void selectRows(const QList<int>& rows) {
    // The two clicks leave the box as it was; starting unchecked, the first selects all and the
    // second clears the selection, so only the rows clicked below end up selected.
    pane->CheckBox1->click();
    pane->CheckBox1->click();  // none
    // Control-clicks on the name column add each row to the selection; selmobno shows how many
    // numbers are chosen.
    for (int row : rows)
      QTest::mouseClick(pane->wwDBGrid1->viewport(), Qt::LeftButton, Qt::ControlModifier,
                        pane->wwDBGrid1->visualRect(pane->model()->index(row, 2)).center());
    QCOMPARE(pane->selmobno->text(), QString::number(rows.size()));
  }
  // The drag is simulated by sending the enter and drop events straight to the viewport. The
  // format decides what moves (the selected contacts or the current group), and the payload bytes
  // are only filler.
  void dropOn(const QString& format, int id) {
    QMimeData data;
    data.setData(format, "1");
    const QPoint at = pane->TreeView1->visualItemRect(node(id)).center();
    QDragEnterEvent over(at, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(pane->TreeView1->viewport(), &over);
    // If the enter event is not accepted, the view ignores the drop that follows.
    QVERIFY(over.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(pane->TreeView1->viewport(), &dropped);
  }
  // The import dialog as the pane opens it (modal), pointed at `path` and run.
  void importThrough(QAction* orButton, QPushButton* button, const QString& path) {
    TForm9* dialog = ctx->form9;
    bool ran = false;
    // The dialog is modal, so triggering it blocks in its own event loop; this queued callback
    // runs inside that loop to fill in the path and start the import.
    QTimer::singleShot(0, dialog, [&] {
      QTRY_VERIFY(dialog->isVisible());
      QVERIFY(dialog->LbSpeedButton1->isVisible());
      dialog->Edit1->setText(path);
      QTest::mouseClick(dialog->LbSpeedButton1, Qt::LeftButton);
      // The import runs off the UI thread; the dialog closes when it is done.
      (void)QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 20000);
      ran = true;
      if (dialog->isVisible()) dialog->reject();
    });
    if (orButton)
      orButton->trigger();
    else
      QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(ran);
    QVERIFY(!dialog->isVisible());
  }
  QStringList listed() const {
    // Unlike stored(), this reads the pane's model, so it shows only the current group or search
    // result, as "mobno|tname".
    QStringList out;
    for (int r = 0; r < pane->model()->rowCount(); ++r)
      out << pane->model()->value(r, "mobno").toString() + u'|' + pane->model()->value(r, "tname").toString();
    return out;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(work.isValid());
    // The service starts first because the install's three base URLs all point at its loopback
    // address.
    QVERIFY(service.start());
    QVERIFY(service.createAccount(QJsonObject{{"uid", "demo"}, {"pwd", "demo2026"}, {"balance", 100}}));
    const QString base = service.baseUrl();
    install = std::make_unique<TempInstall>(
        QMap<QString, QString>{{"ServiceBaseUrl", base}, {"SiteBaseUrl", base}, {"SoapBaseUrl", base}});
    dialogs = std::make_unique<FakeDialogs>();
    clock = std::make_unique<FakeClock>();
    launcher = std::make_unique<FakeLauncher>();
    ctx = std::make_unique<AppContext>();
    // pane does not own the form; it belongs to ctx and is only valid while ctx lives.
    pane = ctx->form4;
  }

  void cleanupTestCase() {
    // Waits until no send is in flight before the forms are destroyed. The check is skipped if
    // initTestCase failed before ctx was made.
    if (ctx) QTRY_VERIFY_WITH_TIMEOUT(ctx->form3->btsend->isEnabled(), 60000);
    // Teardown runs in the reverse order of creation, so the app goes before the fakes and the
    // install it relies on.
    ctx.reset();
    launcher.reset();
    clock.reset();
    dialogs.reset();
    install.reset();
  }

  // The steps below share state and must run in order: later blocks use the group keys and
  // contacts made by earlier ones.
  void addressBookRoad() {
    // --- Log in and open the address book -------------------------------------------------
    QVERIFY(LogInThroughWindow(ctx->form1, QStringLiteral("demo"), QStringLiteral("demo2026")));
    TForm2* main = ctx->form2;
    QTRY_VERIFY(main->isVisible());
    QTRY_VERIFY(ctx->form3->isVisible());
    QTest::mouseClick(ctx->form3->numbers->LbSpeedButton1, Qt::LeftButton);  // "从名片夹提取"
    QTRY_VERIFY(pane->isVisible());
    // The address book opens inside the main window's Panel1 rather than as a separate window.
    QCOMPARE(pane->parentWidget(), main->Panel1);
    treeLoaded();
    QCOMPARE(pane->TreeView1->topLevelItem(0)->text(0), QStringLiteral("我的目录"));
    QCOMPARE(pane->allmobno->text(), QStringLiteral("0"));

    // --- Groups: 客户 and 同事 at the top, 老客户 under 客户 ----------------------------------
    clickNode(0);
    const int customers = newGroup(pane->addGroupItem, QStringLiteral("客户"));
    QCOMPARE(customers, 1);
    // Selecting the root again makes the next group top-level, while addSubGroupItem below puts
    // 老客户 under the current group 客户.
    clickNode(0);
    const int colleagues = newGroup(pane->addGroupItem, QStringLiteral("同事"));
    clickNode(customers);
    const int old = newGroup(pane->addSubGroupItem, QStringLiteral("老客户"));
    QVERIFY(colleagues > 0 && old > 0);
    QCOMPARE(node(old)->parent(), node(customers));

    // --- Contacts typed into 客户 ------------------------------------------------------------
    clickNode(customers);
    typeContact(QStringLiteral("13800000001"), QStringLiteral("张三"));
    typeContact(QStringLiteral("13800000002"), QStringLiteral("李四"));
    // The third field is the group key, so 1 here is 客户.
    QCOMPARE(stored(), (QStringList{"13800000001|张三|1", "13800000002|李四|1"}));

    // --- Imported: a workbook into 同事 through "Excel 导入", a text sheet into 老客户 ---------
    const QString workbook = work.filePath(QStringLiteral("同事.xlsx"));
    // The workbook is written with the app's own exporter in the address-book layout of number,
    // name, other contact and note; the second row leaves the last two empty.
    const ExportResult made = ExportRecordsToSheet(workbook, ExportTables::addressBook(), [](SheetRowWriter& out) {
      return out.addRow(QStringList{"13800000003", "王五", "wang@example.com", "财务"}) &&
             out.addRow(QStringList{"13800000004", "赵六", "", ""});
    });
    QVERIFY(made.ok);
    clickNode(colleagues);
    importThrough(nullptr, pane->btexin, workbook);
    QCOMPARE(listed(), (QStringList{"13800000003|王五", "13800000004|赵六"}));
    // allmobno counts the contacts in the group being shown.
    QCOMPARE(pane->allmobno->text(), QStringLiteral("2"));

    const QString sheet = work.filePath(QStringLiteral("老客户.csv"));
    QFile csv(sheet);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // The second data row has only two fields, so the import has to accept short rows.
    csv.write(QStringLiteral("号码,姓名,其它联系方式,备注\n13800000005,孙七,,老朋友\n13800000006,周八\n").toUtf8());
    csv.close();
    clickNode(old);
    importThrough(pane->importItem, nullptr, sheet);
    QCOMPARE(listed(), (QStringList{"13800000005|孙七", "13800000006|周八"}));

    // --- 赵六 dragged from 同事 to 客户 -----------------------------------------------------
    clickNode(colleagues);
    // Row 1 of 同事 is 赵六, the second imported contact.
    selectRows({1});
    dialogs->clear();
    dropOn(TForm4::contactsMime(), customers);
    // The move asks for confirmation once; FakeDialogs records the text of each dialog shown.
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("您确认要移动到目录吗？")});
    QCOMPARE(listed(), QStringList{"13800000003|王五"});
    clickNode(customers);
    QCOMPARE(listed(), (QStringList{"13800000001|张三", "13800000002|李四", "13800000004|赵六"}));

    // --- 同事 moved under 客户, then back to the top ------------------------------------------
    clickNode(colleagues);
    // A group drop moves the current group, 同事, under the target; dropping on 0 later puts it back
    // at the top.
    dropOn(TForm4::groupMime(), customers);
    treeLoaded();
    QCOMPARE(node(colleagues)->parent(), node(customers));
    clickNode(colleagues);
    dropOn(TForm4::groupMime(), 0);
    treeLoaded();
    QCOMPARE(node(colleagues)->parent(), node(0));

    // --- Search by number, in every group ---------------------------------------------------
    pane->ComboBox1->setCurrentIndex(1);
    QTest::keyClicks(pane->keystr, QStringLiteral("0000"));
    QTest::mouseClick(pane->btsch, Qt::LeftButton);
    QCOMPARE(pane->allmobno->text(), QStringLiteral("6"));
    pane->keystr->clear();
    pane->ComboBox1->setCurrentIndex(0);
    // Index 0 searches by name; the term has spaces around it, yet exactly 赵六 must be found.
    pane->keystr->insert(QStringLiteral(" 赵 "));
    QTest::mouseClick(pane->btsch, Qt::LeftButton);
    QCOMPARE(listed(), QStringList{"13800000004|赵六"});

    // --- Export of 客户 -------------------------------------------------------------------
    clickNode(customers);
    const QString exported = work.filePath(QStringLiteral("客户.xlsx"));
    dialogs->clear();
    // The queued path is what the fake save dialog returns to the export.
    dialogs->queueFile(exported);
    QTest::mouseClick(pane->btexou, Qt::LeftButton);
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("数据导出成功!\n文件：") + exported});
    QList<QStringList> rows;
    // Every row the reader passes in is collected, header included, so the comparison also checks
    // the column titles.
    QVERIFY(ReadSheetRows(exported, 1, 4, [&rows](int, const QStringList& r) {
      rows << r;
      return true;
    }));
    QCOMPARE(rows, (QList<QStringList>{{"手机号码", "姓名", "其它联系方式", "备注"},
                                       {"13800000001", "张三", "", ""},
                                       {"13800000002", "李四", "", ""},
                                       {"13800000004", "赵六", "", ""}}));
    QVERIFY(!SaveScreenshot(pane, QStringLiteral("e2e-shots"), QStringLiteral("contacts-pane")).isEmpty());

    // --- 张三 and 赵六 to the SMS pane, and sent ------------------------------------------------
    selectRows({0, 2});
    QTest::mouseClick(pane->btsend, Qt::LeftButton);
    TForm3* sms = ctx->form3;
    QTRY_VERIFY(sms->isVisible());
    // Switching to the SMS pane moves the main window's marker to Image30's position.
    QCOMPARE(main->markerX(), main->Image30->x());
    QCOMPARE(sms->numbers->text(), QStringLiteral("13800000001\n13800000004"));
    QCOMPARE(sms->hm->text(), QStringLiteral("2"));
    QTest::keyClicks(sms->txt, QStringLiteral("Meeting at nine"));
    QVERIFY(
        !SaveScreenshot(sms, QStringLiteral("e2e-shots"), QStringLiteral("sms-pane-numbers-from-contacts")).isEmpty());
    // Earlier requests are cleared before sending. The messages are compared as a set, so the
    // order in which they arrive does not matter.
    service.clearRequests();
    QTest::mouseClick(sms->btsend, Qt::LeftButton);
    // The send button stays disabled while the send is running, so its return marks the end of the
    // send.
    QTRY_VERIFY_WITH_TIMEOUT(sms->btsend->isEnabled(), 60000);
    QByteArray reply;
    QCOMPARE(service.admin("GET", QStringLiteral("/_admin/sms/demo"), {}, &reply), 200);
    QSet<QString> received;
    for (const QJsonValue& v : QJsonDocument::fromJson(reply).array()) {
      QCOMPARE(v.toObject().value("content").toString(), QStringLiteral("Meeting at nine"));
      received.insert(v.toObject().value("mobno").toString());
    }
    QCOMPARE(received, (QSet<QString>{"13800000001", "13800000004"}));

    // --- 客户 deleted: its contacts go, those of 老客户 stay and go to the root ----------------
    QTest::mouseClick(main->findChild<SkinPicture*>(QStringLiteral("Image28")), Qt::LeftButton);
    QTRY_VERIFY(pane->isVisible());
    treeLoaded();
    clickNode(customers);
    dialogs->clear();
    pane->deleteGroupItem->trigger();
    // The confirmation gives the counts: three contacts in 客户 are deleted, and one subgroup is
    // deleted whose two contacts are kept and moved to the root.
    QCOMPARE(dialogs->texts(),
             QStringList{QStringLiteral("删除分类“客户”？\n分类中的 3 个联系人将一起删除，不可恢复。\n其下的 1 "
                                        "个子分类一起删除；子分类中的 2 个联系人不删除，移到“我的目录”。")});
    QVERIFY(!node(customers) && !node(old) && node(colleagues));
    // 王五 stays in 同事 (key 2), while 孙七 and 周八 from the deleted 老客户 now have key 0.
    QCOMPARE(stored(), (QStringList{"13800000003|王五|2", "13800000005|孙七|0", "13800000006|周八|0"}));
    clickNode(0);
    // The root shows 3 although only two contacts have key 0, so the root's count also covers
    // contacts in its subgroups.
    QCOMPARE(pane->allmobno->text(), QStringLiteral("3"));

    // --- A workbook saved by LibreOffice, into the root: its empty row is passed over -------
    importThrough(nullptr, pane->btexin, QStringLiteral(VESKO_TEST_DATA_DIR "/sheets/contacts.xlsx"));
    // The rows are added to the root in file order. A number without a name is kept with an empty
    // name, the leading zero of 021… is kept, and a 15-digit number is accepted.
    QCOMPARE(stored(),
             (QStringList{"13800000003|王五|2", "13800000005|孙七|0", "13800000006|周八|0", "13800138000|张三|0",
                          "13900139000||0", "02112345678|李四|0", "123456789012345|Ann Lee|0"}));
    // The three earlier contacts plus four imported ones make 7.
    QCOMPARE(pane->allmobno->text(), QStringLiteral("7"));
  }
};

// QTEST_MAIN builds the application object the widgets need and runs the slots above.
QTEST_MAIN(TstE2eContacts)
#include "tst_e2e_contacts.moc"
