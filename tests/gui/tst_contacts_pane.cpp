// The address book pane in the real program windows over a real database: the number
// check on Enter through the grid's cell editor, new contacts and their group, the
// selection counters, dragging contacts onto a group node, the group commands (delete
// keeps subgroup contacts under the root and says so, the root is refused), numbers
// handed to the SMS and MMS panes, and a workbook exported (with the group) and imported
// back.
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QScrollBar>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "contacts/ContactBook.h"
#include "contacts/Unit4.h"
#include "contacts/Unit9.h"
#include "data/Database.h"
#include "data/SheetReader.h"
#include "media/MMS.h"
#include "sms/Unit3.h"
#include "support/FakeDialogs.h"
#include "support/Screenshot.h"
#include "support/TempInstall.h"
#include "widgets/NumberListWidget.h"
#include "widgets/TreeUtils.h"

namespace {

void addGroup(int id, int pid, const QString& caption) {
  QVERIFY(
      Database::conn1()
          .exec(QStringLiteral("INSERT INTO tel (ID, PID, Caption, uid) VALUES (?, ?, ?, 'demo')"), {id, pid, caption})
          .ok);
}

qint64 addContact(const QString& mobno, const QString& name, int group) {
  return ContactBook::addContact(Database::conn1(), QStringLiteral("demo"), group,
                                 {mobno, name, QStringLiteral("010-1"), QStringLiteral("备注")});
}

// "mobno|tname|tid" of every contact, in storage order.
QStringList stored() {
  QStringList out;
  for (const QVariantList& row :
       Database::conn1().exec(QStringLiteral("SELECT mobno, tname, tid FROM telbook ORDER BY id")).rows)
    out << row[0].toString() + u'|' + row[1].toString() + u'|' + row[2].toString();
  return out;
}

}  // namespace

class TstContactsPane : public QObject {
  Q_OBJECT

  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<AppContext> ctx;
  TForm4* pane = nullptr;

  void showPane() {
    pane->resize(900, 500);
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane));
    pane->activateWindow();
    QTRY_VERIFY(pane->tree() && !pane->tree()->loading());
  }
  QTreeWidgetItem* node(int id) const { return pane->tree()->nodeOf(id); }
  void clickNode(int id) {
    QTreeWidgetItem* n = node(id);
    QVERIFY(n);
    QTest::mouseClick(pane->TreeView1->viewport(), Qt::LeftButton, {}, pane->TreeView1->visualItemRect(n).center());
    QCOMPARE(pane->groupKey(), id);
  }
  void clickRow(int row, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
    const QModelIndex i = pane->model()->index(row, 2);
    QTest::mouseClick(pane->wwDBGrid1->viewport(), Qt::LeftButton, mods, pane->wwDBGrid1->visualRect(i).center());
  }
  QStringList listedNumbers() const {
    QStringList out;
    for (int r = 0; r < pane->model()->rowCount(); ++r) out << pane->model()->value(r, "mobno").toString();
    return out;
  }
  // Types `text` into the number cell of `row` and presses Enter in the cell editor.
  void typeNumber(int row, const QString& text) {
    const QModelIndex cell = pane->model()->index(row, pane->model()->firstFieldColumn());
    pane->wwDBGrid1->setCurrentIndex(cell);
    if (!pane->wwDBGrid1->indexWidget(cell)) pane->wwDBGrid1->edit(cell);  // "新增" opened it already
    auto* editor = qobject_cast<QLineEdit*>(pane->wwDBGrid1->indexWidget(cell));
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    if (text.isEmpty()) QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!pane->wwDBGrid1->indexWidget(cell));
  }
  // A drop of `format` on the tree at the node `id` (none: below every node).
  void drop(const QString& format, int id) {
    QMimeData data;
    data.setData(format, "1");
    const QPoint at = id >= 0 ? pane->TreeView1->visualItemRect(node(id)).center()
                              : QPoint(10, pane->TreeView1->viewport()->height() - 3);
    QWidget* target = pane->TreeView1->viewport();
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &dropped);
  }

 private Q_SLOTS:
  void init() {
    install = std::make_unique<TempInstall>();
    dialogs = std::make_unique<FakeDialogs>();
    ctx = std::make_unique<AppContext>();
    ctx->session.uid = QStringLiteral(" demo ");
    pane = ctx->form4;
  }
  void cleanup() {
    ctx.reset();
    pane = nullptr;
    dialogs.reset();
    install.reset();
  }

  void numberCheckOnEnter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");  // empty: accepted
    QTest::newRow("11 digits") << "13800000009"
                               << "";
    QTest::newRow("one inner point") << "12.5"
                                     << "";
    QTest::newRow("hyphen") << "138-0000"
                            << "手机号码请输入数字";
    QTest::newRow("leading point") << ".5"
                                   << "手机号码请输入数字";
    QTest::newRow("trailing point") << "5."
                                    << "手机号码请输入数字";
    QTest::newRow("two points") << "1.2.3"
                                << "手机号码请输入数字";
    QTest::newRow("letters") << "13a00"
                             << "手机号码请输入数字";
    QTest::newRow("empty") << ""
                           << "输入有误!";
  }
  void numberCheckOnEnter() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    addContact(QStringLiteral("13900000000"), QStringLiteral("张三"), 0);
    showPane();
    typeNumber(0, typed);
    const QString kept = message.isEmpty() ? typed : QStringLiteral("13900000000");
    QCOMPARE(dialogs->texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(stored(), QStringList{kept + QStringLiteral("|张三|0")});
    QCOMPARE(listedNumbers(), QStringList{kept});
    QCOMPARE(pane->model()->editedRow(), -1);
  }

  // The columns fit the pane at its usual sizes: no horizontal scroll bar; the bar comes
  // back only when the pane is too narrow for them.
  void gridFitsWithoutHorizontalBar_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("bar");
    QTest::newRow("the main window's pane") << QSize(800, 468) << false;
    QTest::newRow("wider") << QSize(1200, 600) << false;
    QTest::newRow("too narrow") << QSize(420, 468) << true;
  }
  void gridFitsWithoutHorizontalBar() {
    QFETCH(QSize, size);
    QFETCH(bool, bar);
    addContact(QStringLiteral("13800000001"), QStringLiteral("客户甲"), 0);
    showPane();
    // Shown again at the size, so that the layout is in place when the bar is looked at.
    pane->hide();
    pane->resize(size);
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane));
    // (Each state is waited for: the columns of a grid too wide for the pane never fit.)
    QHeaderView* header = pane->wwDBGrid1->horizontalHeader();
    const auto widths = [&] {
      QStringList w;
      for (int i = 0; i < header->count(); ++i) w << QString::number(header->sectionSize(i));
      return w.join(u' ') + QStringLiteral(" in %1").arg(pane->wwDBGrid1->viewport()->width());
    };
    QTRY_VERIFY2(header->length() > pane->wwDBGrid1->viewport()->width() == bar, qPrintable(widths()));
    QTRY_COMPARE(pane->wwDBGrid1->horizontalScrollBar()->isVisible(), bar);
    if (!bar) {
      QVERIFY(!SaveScreenshot(pane, "contacts", QStringLiteral("TForm4-%1").arg(size.width())).isEmpty());
    }
  }

  void newContactsTakeTheSelectedGroup() {
    addGroup(1, 0, QStringLiteral("客户"));
    showPane();
    clickNode(0);
    pane->btadd->click();
    QCOMPARE(pane->model()->rowCount(), 1);
    typeNumber(0, QStringLiteral("13800000001"));
    // A refused new row is discarded, not stored.
    pane->btadd->click();
    typeNumber(1, QStringLiteral("1380000000x"));
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("手机号码请输入数字")});
    QCOMPARE(pane->model()->rowCount(), 1);
    clickNode(1);
    pane->btadd->click();
    typeNumber(0, QStringLiteral("13800000002"));
    QCOMPARE(stored(), (QStringList{"13800000001||0", "13800000002||1"}));
    // Down at the end of the list starts no new row and drops a pending edit.
    pane->model()->setData(pane->model()->index(0, 2), QStringLiteral("李四"));
    pane->wwDBGrid1->setCurrentIndex(pane->model()->index(0, 2));
    QTest::keyClick(pane->wwDBGrid1, Qt::Key_Down);
    QCOMPARE(pane->model()->rowCount(), 1);
    QCOMPARE(pane->model()->value(0, "tname").toString(), QString());
  }

  void selectionCounters() {
    for (int i = 0; i < 5; ++i) addContact(QStringLiteral("1380000000%1").arg(i), QString(), 0);
    pane->model()->setPageSize(3);  // "全选" must count the rows not loaded yet
    showPane();
    QCOMPARE(pane->allmobno->text(), QStringLiteral("5"));
    const int rows[] = {0, 2, 1};
    int selected = 0;
    for (int row : rows) {
      clickRow(row);
      QCOMPARE(pane->selmobno->text(), QString::number(++selected));
    }
    for (int row : rows) {
      clickRow(row);
      QCOMPARE(pane->selmobno->text(), QString::number(--selected));
    }
    pane->CheckBox1->click();
    QCOMPARE(pane->selmobno->text(), QStringLiteral("5"));
    clickRow(1, Qt::NoModifier);  // a plain click after "全选" selects that row alone
    QCOMPARE(pane->selmobno->text(), QStringLiteral("1"));
    QVERIFY(pane->CheckBox1->isChecked());
    pane->CheckBox1->click();
    QCOMPARE(pane->selmobno->text(), QStringLiteral("0"));
    QVERIFY(pane->wwDBGrid1->selectionModel()->selectedRows().isEmpty());
    // Deleting needs a selection; the counter of all rows is not recounted.
    pane->btde->click();
    QCOMPARE(dialogs->shown.value(0).text, QStringLiteral("记录为空.请选择记录！"));
    QCOMPARE(dialogs->shown.value(0).icon, Dialogs::Icon::Warning);
    clickRow(0);
    clickRow(1);
    pane->btde->click();
    QCOMPARE(stored().size(), 3);
    QCOMPARE(listedNumbers().mid(0, 2), (QStringList{"13800000002", "13800000003"}));
    QCOMPARE(pane->selmobno->text(), QStringLiteral("0"));
    QCOMPARE(pane->allmobno->text(), QStringLiteral("5"));
  }

  void dragContactsOntoANode_data() {
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("tid");
    QTest::newRow("group") << 2 << true << 2;
    QTest::newRow("root") << 0 << true << 0;
    QTest::newRow("answered no") << 2 << false << 1;
    QTest::newRow("not on a node") << -1 << true << 1;
  }
  void dragContactsOntoANode() {
    QFETCH(int, target);
    QFETCH(bool, confirm);
    QFETCH(int, tid);
    addGroup(1, 0, QStringLiteral("客户"));
    addGroup(2, 0, QStringLiteral("同事"));
    for (int i = 0; i < 3; ++i) addContact(QStringLiteral("1380000000%1").arg(i), QString(), 1);
    addContact(QStringLiteral("13900000000"), QString(), 0);
    showPane();
    clickNode(1);
    for (int row = 0; row < 3; ++row) clickRow(row);
    QCOMPARE(pane->selmobno->text(), QStringLiteral("3"));
    dialogs->queueAnswer(confirm ? Dialogs::Answer::Yes : Dialogs::Answer::No);
    drop(TForm4::contactsMime(), target);
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("您确认要移动到目录吗？")});
    const QString t = QString::number(tid);
    QCOMPARE(stored(), (QStringList{"13800000000||" + t, "13800000001||" + t, "13800000002||" + t, "13900000000||0"}));
    // A move refills the group's list and clears the selection.
    QCOMPARE(listedNumbers().size(), tid == 1 ? 3 : 0);
    QCOMPARE(pane->selmobno->text(), tid == 1 ? QStringLiteral("3") : QStringLiteral("0"));
  }

  void groupCommands() {
    addGroup(1, 0, QStringLiteral("客户"));
    addGroup(2, 1, QStringLiteral("老客户"));
    addGroup(3, 0, QStringLiteral("同事"));
    addContact(QStringLiteral("13800000001"), QStringLiteral("客户甲"), 1);
    addContact(QStringLiteral("13800000002"), QStringLiteral("老客户乙"), 2);
    addContact(QStringLiteral("13800000003"), QStringLiteral("同事丙"), 3);
    showPane();
    const QStringList menu = [this] {
      QStringList texts;
      for (QAction* a : pane->PopupMenu1->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
      return texts;
    }();
    QCOMPARE(menu, (QStringList{"添加分类", "添加子分类", "编辑分类", "导入数据", "-", "删除分类"}));

    // The root cannot be deleted.
    clickNode(0);
    pane->deleteGroupItem->trigger();
    QCOMPARE(dialogs->shown.value(0).text, QStringLiteral("禁止删除根节目录！"));
    QCOMPARE(dialogs->shown.value(0).icon, Dialogs::Icon::Critical);
    QCOMPARE(stored().size(), 3);
    dialogs->clear();

    // Add a subgroup of 同事: it is the current group, its caption open for the new name.
    clickNode(3);
    pane->addSubGroupItem->trigger();
    QTreeWidgetItem* added = node(4);
    QVERIFY(added);
    QCOMPARE(added->text(0), QStringLiteral("未命名分类"));
    QCOMPARE(pane->TreeView1->currentItem(), added);
    auto* editor = qobject_cast<QLineEdit*>(pane->TreeView1->indexWidget(pane->TreeView1->currentIndex()));
    QVERIFY(editor);
    editor->setText(QStringLiteral("新同事"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(node(4)->text(0), QStringLiteral("新同事"));
    QCOMPARE(Database::conn1().exec("SELECT Caption, PID FROM tel WHERE ID = 4").rows.value(0),
             (QVariantList{"新同事", 3}));

    // Drag 同事 under 客户.
    clickNode(3);
    drop(TForm4::groupMime(), 1);
    QTRY_VERIFY(!pane->tree()->loading() && node(3) && node(3)->parent() == node(1));

    // Delete 客户: its own contacts go, the subgroups' contacts stay and go to the root,
    // as the question says.
    clickNode(1);
    dialogs->clear();
    pane->deleteGroupItem->trigger();
    QCOMPARE(dialogs->texts(),
             QStringList{QStringLiteral("删除分类“客户”？\n分类中的 1 个联系人将一起删除，不可恢复。\n其下的 3 "
                                        "个子分类一起删除；子分类中的 2 个联系人不删除，移到“我的目录”。")});
    QCOMPARE(stored(), (QStringList{"13800000002|老客户乙|0", "13800000003|同事丙|0"}));
    QCOMPARE(Database::conn1().exec("SELECT count(*) FROM tel").rows.value(0).value(0).toInt(), 0);
    QCOMPARE(pane->TreeView1->topLevelItem(0)->childCount(), 0);
    clickNode(0);
    QCOMPARE(listedNumbers(), (QStringList{"13800000002", "13800000003"}));
  }

  void numbersGoToAnotherPane_data() {
    QTest::addColumn<bool>("mms");
    QTest::newRow("SMS") << false;
    QTest::newRow("MMS") << true;
  }
  void numbersGoToAnotherPane() {
    QFETCH(bool, mms);
    for (int i = 1; i <= 3; ++i) addContact(QStringLiteral("1380000000%1").arg(i), QString(), 0);
    showPane();
    QPushButton* button = mms ? pane->LbSpeedButton1 : pane->btsend;
    NumberListWidget* numbers = mms ? ctx->form14->numbers : ctx->form3->numbers;
    numbers->setText(QStringLiteral("13900000000"));
    button->click();
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("请选择记录！")});
    clickRow(2);
    clickRow(0);
    button->click();
    QCOMPARE(numbers->text(), QStringLiteral("13900000000\n13800000001\n13800000003"));
    QCOMPARE(numbers->hm->text(), QStringLiteral("3"));
  }

  void exportThenImportBack() {
    addGroup(1, 0, QStringLiteral("客户"));
    addContact(QStringLiteral("13800000001"), QStringLiteral("张三"), 0);
    addContact(QStringLiteral("13800000002"), QStringLiteral("李四"), 1);
    showPane();
    const QString file = install->file(QStringLiteral("名片夹.xlsx"));
    dialogs->queueFile(file);
    pane->btexou->click();
    // Success is information, and names the file.
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("数据导出成功!\n文件：") + file});
    QCOMPARE(dialogs->shown.value(0).icon, Dialogs::Icon::Information);
    QList<QStringList> rows;
    QVERIFY(ReadSheetRows(file, 1, 5, [&rows](int, const QStringList& r) {
      rows << r;
      return true;
    }));
    QCOMPARE(rows, (QList<QStringList>{{"手机号码", "姓名", "其它联系方式", "备注", "分组"},
                                       {"13800000001", "张三", "010-1", "备注", ""},
                                       {"13800000002", "李四", "010-1", "备注", "客户"}}));

    // Back into the group 客户 through the tree's "导入数据", which opens the dialog in
    // address-book mode although the SMS pane used it last.
    QVERIFY(Database::conn1().exec(QStringLiteral("DELETE FROM telbook")).ok);
    clickNode(1);
    QCOMPARE(pane->allmobno->text(), QStringLiteral("0"));
    TForm9* dialog = ctx->form9;
    dialog->actionpg->setText(QStringLiteral("form3"));
    bool ran = false;
    QTimer::singleShot(0, dialog, [&] {
      ran = dialog->isVisible() && dialog->LbSpeedButton1->isVisible();
      dialog->Edit1->setText(file);
      dialog->LbSpeedButton1->click();
      // The import runs off the UI thread; the dialog closes when it is done.
      (void)QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 20000);
      if (dialog->isVisible()) dialog->reject();
    });
    pane->importItem->trigger();
    QVERIFY(ran);
    QCOMPARE(dialog->actionpg->text(), QStringLiteral("form4"));
    QCOMPARE(stored(), (QStringList{"13800000001|张三|1", "13800000002|李四|1"}));
    QCOMPARE(pane->allmobno->text(), QStringLiteral("2"));
    QCOMPARE(listedNumbers(), (QStringList{"13800000001", "13800000002"}));
  }
};

QTEST_MAIN(TstContactsPane)
#include "tst_contacts_pane.moc"
