// The address book and phrase panes in team mode: two desks of one account on a real
// PostgreSQL server. Desk A works through a store of its own; desk B is the program's panes
// over its local file, which a team link serves. What one desk adds the other lists; a
// contact saved at A while B edits it asks B which to keep (both answers); group moves that
// would make a loop are refused and said; contacts moved and deleted, a group deleted with
// its subgroup's contacts kept; the server stopped is said in the grid's place and the panes
// come back by themselves when it runs again. The address book's workbook import fills the
// chosen team group by the local import's rules, and its export writes the team's rows; an
// import while the server is stopped says so and writes nothing. Renders both panes and the
// import dialog in team mode to PNG.
#include <QDropEvent>
#include <QMimeData>
#include <QtTest>

#include <algorithm>
#include <memory>

#include "app/AppContext.h"
#include "contacts/Unit4.h"
#include "contacts/Unit9.h"
#include "data/Database.h"
#include "data/RecordsExport.h"
#include "data/SheetReader.h"
#include "data/TeamLink.h"
#include "data/TeamStore.h"
#include "data/TeamTree.h"
#include "sms/Unit10.h"
#include "sms/Unit5.h"
#include "support/FakeDialogs.h"
#include "support/PostgresFixture.h"
#include "support/Screenshot.h"
#include "support/TempInstall.h"
#include "widgets/TeamPaneParts.h"

namespace {
const QString kAccount = QStringLiteral("demo");
using Kind = TeamStore::GroupKind;
}  // namespace

class TstTeamPanes : public QObject {
  Q_OBJECT

  PostgresFixture pg;
  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<AppContext> ctx;
  std::unique_ptr<TeamLink> link;  // desk B's
  TeamStore deskA;
  TForm4* book = nullptr;
  TForm5* phrases = nullptr;

  // Shows the address book (again: showing reads the team's tree and rows afresh).
  void showBook() {
    book->hide();
    book->resize(900, 500);
    book->show();
    QVERIFY(QTest::qWaitForWindowExposed(book));
    QTRY_VERIFY(book->teamMode());
    waitBook();
  }
  // No call of the pane is running.
  void showPhrases() {
    phrases->hide();
    phrases->resize(760, 460);
    phrases->show();
    QVERIFY(QTest::qWaitForWindowExposed(phrases));
    QTRY_VERIFY(phrases->teamMode());
    QTRY_VERIFY(phrases->TreeView1->isEnabled() && phrases->teamGrid->isEnabled());
  }
  void waitBook() { QTRY_VERIFY(book->TreeView1->isEnabled() && book->teamGrid->isEnabled()); }
  void clickNode(QTreeWidget* tree, qint64 group) {
    QTRY_VERIFY(tree->isEnabled());
    QTreeWidgetItem* node = TeamPane::nodeOf(tree, group);
    QVERIFY2(node, qPrintable(QStringLiteral("no node for group %1").arg(group)));
    // A click on the chosen node would not choose it again (the address book lists on a
    // change of node): another node first.
    if (tree->currentItem() == node && tree == book->TreeView1) {
      QTreeWidgetItem* root = tree->topLevelItem(0);
      QTreeWidgetItem* other = node == root ? root->child(0) : root;
      QVERIFY(other);
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(other).center());
      waitBook();
      node = TeamPane::nodeOf(tree, group);
      QVERIFY(node);
    }
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    QTRY_VERIFY(tree->isEnabled());
  }
  // Column `column` of every listed row.
  static QStringList listed(const TeamRows* rows, int column = 0) {
    QStringList out;
    for (const TeamTree::Row& r : rows->rows()) out << r.fields.value(column);
    return out;
  }
  // Types `text` into a cell of the team grid and presses Enter in its editor.
  void typeInto(int row, int column, const QString& text) {
    const QModelIndex cell = book->teamModel()->index(row, column);
    book->teamGrid->setCurrentIndex(cell);
    if (!book->teamGrid->indexWidget(cell)) book->teamGrid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(book->teamGrid->indexWidget(cell));
    QVERIFY(editor);
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
  }
  void drop(const QString& format, qint64 group) {
    QMimeData data;
    data.setData(format, "1");
    QWidget* target = book->TreeView1->viewport();
    const QPoint at = book->TreeView1->visualItemRect(TeamPane::nodeOf(book->TreeView1, group)).center();
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &dropped);
  }
  void selectRows(const QList<int>& rows) {
    book->teamGrid->clearSelection();
    for (const int r : rows)
      book->teamGrid->selectionModel()->select(book->teamModel()->index(r, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  TeamStore::Contact storedContact(qint64 id) {
    for (const TeamStore::Contact& c : deskA.contacts())
      if (c.id == id) return c;
    return {};
  }
  // A workbook as the address book exports it (number, name, other number, note, group).
  QString writeContacts(const QString& name, const QList<QStringList>& rows) {
    const QString path = install->file(name);
    const ExportResult r = ExportRecordsToSheet(path, ExportTables::addressBook(), [&](SheetRowWriter& out) {
      for (const QStringList& row : rows)
        if (!out.addRow(row)) return false;
      return true;
    });
    return r.ok ? path : QString();
  }
  // The import dialog in the address book's mode on `path`, as the pane's button opens it.
  TForm9* openImport(const QString& path) {
    TForm9* dialog = ctx->form9;
    dialog->actionpg->setText(QStringLiteral("form4"));
    dialog->Edit1->setText(path);
    dialog->show();
    return QTest::qWaitForWindowExposed(dialog) ? dialog : nullptr;
  }
  // The local file's contacts.
  static qint64 localContacts() {
    return Database::conn1().exec(QStringLiteral("SELECT count(*) FROM telbook")).rows.value(0).value(0).toLongLong();
  }
  static QStringList fieldsOf(const TeamStore::Contact& c) { return {c.mobno, c.tname, c.othertel, c.memo}; }
  qint64 parentOf(Kind kind, qint64 id) {
    for (const TeamStore::Group& g : deskA.groups(kind))
      if (g.id == id) return g.parent;
    return -1;
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(pg.start(), qPrintable(pg.errorText()));
    install = std::make_unique<TempInstall>();
    dialogs = std::make_unique<FakeDialogs>();
    ctx = std::make_unique<AppContext>();
    ctx->session.uid = kAccount;
    book = ctx->form4;
    phrases = ctx->form5;
    link = std::make_unique<TeamLink>(Database::conn1(), pg.settings(QStringLiteral("desk-B")), kAccount);
    link->start(300);
    QTRY_VERIFY(link->isAvailable());
    QVERIFY2(deskA.open(pg.settings(QStringLiteral("desk-A")), kAccount), qPrintable(deskA.lastError()));
  }
  void cleanupTestCase() {
    link.reset();
    ctx.reset();
    dialogs.reset();
    install.reset();
  }
  void init() { dialogs->clear(); }

  void contactsSharedBetweenDesks() {
    const qint64 group = deskA.addGroup(Kind::Contacts, 0, QStringLiteral("销售"));
    QVERIFY(group > 0);
    TeamStore::Contact a;
    a.group = group;
    a.mobno = QStringLiteral("13900000001");
    a.tname = QStringLiteral("张三");
    QVERIFY(deskA.addContact(&a) > 0);

    showBook();
    QCOMPARE(book->gridStack->currentWidget(), book->teamGrid);
    clickNode(book->TreeView1, group);
    QTRY_COMPARE(listed(book->teamModel()), QStringList{"13900000001"});
    QCOMPARE(book->allmobno->text(), QStringLiteral("1"));

    // Desk B adds one in the chosen group; a number that fails the check is not stored.
    book->btadd->click();
    typeInto(1, 0, QStringLiteral("13a"));
    QTRY_COMPARE(dialogs->texts(), QStringList{"手机号码请输入数字"});
    QCOMPARE(book->teamModel()->rowCount(), 1);
    book->btadd->click();
    typeInto(1, 0, QStringLiteral("13900000002"));
    QTRY_COMPARE(deskA.contacts(group).size(), 2);
    const TeamStore::Contact b = deskA.contacts(group).last();
    QCOMPARE(b.mobno, QStringLiteral("13900000002"));
    QCOMPARE(b.changedBy, QStringLiteral("desk-B"));
    waitBook();
    QCOMPARE(book->teamModel()->row(1).id, b.id);
    QVERIFY(!SaveScreenshot(book, QStringLiteral("team"), QStringLiteral("TForm4-team")).isEmpty());

    // The search finds the names, or the numbers, that start with the keyword, in any group.
    book->ComboBox1->setCurrentIndex(0);
    book->keystr->setText(QStringLiteral("张"));
    book->btsch->click();
    waitBook();
    QCOMPARE(listed(book->teamModel()), QStringList{"13900000001"});
    // It spans every group: the root is the chosen node, the group still in the tree.
    QCOMPARE(TeamPane::groupOf(book->TreeView1->currentItem()), 0);
    QVERIFY(TeamPane::nodeOf(book->TreeView1, group));
    book->ComboBox1->setCurrentIndex(1);
    book->keystr->setText(QStringLiteral("1390000000"));
    book->btsch->click();
    waitBook();
    QCOMPARE(listed(book->teamModel()), (QStringList{"13900000001", "13900000002"}));
    QVERIFY(!SaveScreenshot(book, QStringLiteral("team"), QStringLiteral("TForm4-team-search")).isEmpty());
  }

  // Desk A saves a contact while desk B edits it: B is told who changed it and when, and
  // keeps theirs (the stored contact is shown) or writes its own over it.
  void concurrentEdit_data() {
    QTest::addColumn<bool>("keepTheirs");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("storedBy");
    QTest::newRow("keep theirs") << true << "A 改的名字"
                                 << "desk-A";
    QTest::newRow("overwrite with mine") << false << "B 改的名字"
                                         << "desk-B";
  }
  void concurrentEdit() {
    QFETCH(bool, keepTheirs);
    QFETCH(QString, stored);
    QFETCH(QString, storedBy);
    TeamStore::Contact c;
    c.mobno = QStringLiteral("13700000001");
    c.tname = QStringLiteral("原来的名字");
    QVERIFY(deskA.addContact(&c) > 0);
    showBook();
    clickNode(book->TreeView1, 0);
    QTRY_VERIFY(book->teamModel()->rowOf(c.id) >= 0);
    waitBook();
    const int row = book->teamModel()->rowOf(c.id);

    c.tname = QStringLiteral("A 改的名字");
    QCOMPARE(deskA.saveContact(&c), TeamStore::SaveOutcome::Saved);
    dialogs->queueAnswer(keepTheirs ? Dialogs::Answer::Yes : Dialogs::Answer::No);
    typeInto(row, 1, QStringLiteral("B 改的名字"));
    QTRY_COMPARE(dialogs->shown.size(), 1);
    QVERIFY2(dialogs->shown[0].text.startsWith(TeamStore::changedElsewhereMessage(c)),
             qPrintable(dialogs->shown[0].text));
    QVERIFY(dialogs->shown[0].text.contains(QStringLiteral("desk-A")));
    QCOMPARE(dialogs->shown[0].buttons, Dialogs::Buttons::YesNo);
    waitBook();
    const TeamStore::Contact now = storedContact(c.id);
    QCOMPARE(now.tname, stored);
    QCOMPARE(now.changedBy, storedBy);
    QCOMPARE(now.revision, keepTheirs ? 2 : 3);
    QCOMPARE(book->teamModel()->row(row).fields.value(1), stored);
    QCOMPARE(book->teamModel()->row(row).revision, now.revision);
    QCOMPARE(dialogs->shown.size(), 1);
  }

  // Dragging a group node onto another: a loop is refused and said, the tree read again.
  void groupMoves_data() {
    QTest::addColumn<QString>("dragged");  // "east" or "city"
    QTest::addColumn<QString>("target");   // "east", "city" or "root"
    QTest::addColumn<QString>("refusal");  // empty: moved
    QTest::newRow("onto itself") << "east"
                                 << "east"
                                 << "不能把分组移到它自己或它的下级分组中";
    QTest::newRow("onto its own subgroup") << "east"
                                           << "city"
                                           << "不能把分组移到它自己或它的下级分组中";
    QTest::newRow("subgroup onto the root") << "city"
                                            << "root"
                                            << "";
  }
  void groupMoves() {
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(QString, refusal);
    const qint64 east = deskA.addGroup(Kind::Contacts, 0, QStringLiteral("华东"));
    const qint64 city = deskA.addGroup(Kind::Contacts, east, QStringLiteral("上海"));
    const auto idOf = [&](const QString& name) { return name == "east" ? east : name == "city" ? city : 0; };
    showBook();
    clickNode(book->TreeView1, idOf(dragged));
    waitBook();
    QCOMPARE(TeamPane::groupOf(book->TreeView1->currentItem()), idOf(dragged));
    drop(TForm4::groupMime(), idOf(target));
    waitBook();
    QTRY_VERIFY(!dialogs->shown.isEmpty());
    QCOMPARE(dialogs->shown[0].text, QStringLiteral("您确认要移动到目录吗？"));
    if (refusal.isEmpty()) {
      QCOMPARE(dialogs->texts().size(), 1);
      QCOMPARE(parentOf(Kind::Contacts, city), 0);
    } else {
      QTRY_COMPARE(dialogs->texts().size(), 2);
      QCOMPARE(dialogs->shown[1].text, refusal);
      QCOMPARE(parentOf(Kind::Contacts, east), 0);
      QCOMPARE(parentOf(Kind::Contacts, city), east);
    }
    // The tree shows what the server holds.
    QTRY_VERIFY(TeamPane::nodeOf(book->TreeView1, city));
    QCOMPARE(TeamPane::groupOf(TeamPane::nodeOf(book->TreeView1, city)->parent()), parentOf(Kind::Contacts, city));
  }

  // Contacts dragged onto a group and deleted; a group deleted: its own contacts go, its
  // subgroup's stay under the root.
  void contactsMovedAndGroupsDeleted() {
    const qint64 shop = deskA.addGroup(Kind::Contacts, 0, QStringLiteral("门店"));
    const qint64 branch = deskA.addGroup(Kind::Contacts, shop, QStringLiteral("分店"));
    const qint64 other = deskA.addGroup(Kind::Contacts, 0, QStringLiteral("其他"));
    QList<qint64> ids;
    for (const QString& n :
         {QStringLiteral("13600000001"), QStringLiteral("13600000002"), QStringLiteral("13600000003")}) {
      TeamStore::Contact c;
      c.group = other;
      c.mobno = n;
      QVERIFY(deskA.addContact(&c) > 0);
      ids << c.id;
    }
    showBook();
    clickNode(book->TreeView1, other);
    QTRY_COMPARE(book->teamModel()->rowCount(), 3);
    waitBook();
    // The first two to the shop, the third to its branch.
    selectRows({0, 1});
    QCOMPARE(book->selmobno->text(), QStringLiteral("2"));
    drop(TForm4::contactsMime(), shop);
    waitBook();
    QTRY_COMPARE(deskA.contacts(shop).size(), 2);
    QTRY_COMPARE(book->teamModel()->rowCount(), 1);
    selectRows({0});
    drop(TForm4::contactsMime(), branch);
    QTRY_COMPARE(deskA.contacts(branch).size(), 1);
    QCOMPARE(deskA.contacts(branch)[0].changedBy, QStringLiteral("desk-B"));
    waitBook();

    // One contact of the shop deleted.
    clickNode(book->TreeView1, shop);
    QTRY_COMPARE(book->teamModel()->rowCount(), 2);
    waitBook();
    selectRows({0});
    book->btde->click();
    QTRY_COMPARE(deskA.contacts(shop).size(), 1);
    QCOMPARE(dialogs->shown.last().caption, Dialogs::deleteCaption());
    waitBook();

    // The shop deleted with its branch: the shop's contact goes, the branch's is kept.
    clickNode(book->TreeView1, shop);
    waitBook();
    dialogs->clear();
    book->deleteGroupItem->trigger();
    waitBook();
    QTRY_VERIFY(!TeamPane::nodeOf(book->TreeView1, shop));
    QCOMPARE(dialogs->shown.size(), 1);
    QVERIFY(dialogs->shown[0].text.contains(QStringLiteral("门店")));
    QCOMPARE(parentOf(Kind::Contacts, shop), -1);
    QCOMPARE(parentOf(Kind::Contacts, branch), -1);
    QCOMPARE(storedContact(ids[0]).id, 0);  // deleted from the grid
    QCOMPARE(storedContact(ids[1]).id, 0);  // deleted with the shop
    QCOMPARE(storedContact(ids[2]).group, 0);
    QCOMPARE(storedContact(ids[2]).mobno, QStringLiteral("13600000003"));
  }

  // A subgroup added under the chosen group opens its caption for typing; the typed name is
  // the one the other desk sees.
  void groupAddedAndNamed_data() {
    QTest::addColumn<bool>("phrasePane");
    QTest::newRow("address book") << false;
    QTest::newRow("phrases") << true;
  }
  void groupAddedAndNamed() {
    QFETCH(bool, phrasePane);
    const Kind kind = phrasePane ? Kind::Phrases : Kind::Contacts;
    const qint64 parent = deskA.addGroup(kind, 0, QStringLiteral("客户组"));
    QTreeWidget* tree = phrasePane ? static_cast<QTreeWidget*>(phrases->TreeView1) : book->TreeView1;
    if (phrasePane)
      showPhrases();
    else
      showBook();
    clickNode(tree, parent);
    if (phrasePane)
      phrases->TreeMenu->actions().at(1)->trigger();  // "添加子分类"
    else
      book->addSubGroupItem->trigger();
    QTRY_VERIFY(tree->isEnabled());
    qint64 added = 0;
    for (const TeamStore::Group& g : deskA.groups(kind))
      if (g.parent == parent) added = g.id;
    QVERIFY(added > 0);
    const auto openEditor = [tree]() -> QLineEdit* {
      for (QLineEdit* e : tree->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) return e;
      return nullptr;
    };
    QTRY_VERIFY(openEditor());
    QLineEdit* editor = openEditor();
    QCOMPARE(editor->text(), QStringLiteral("未命名分类"));
    editor->setText(QStringLiteral("华南"));
    QTest::keyClick(editor, Qt::Key_Return);
    const auto stored = [&] {
      for (const TeamStore::Group& g : deskA.groups(kind))
        if (g.id == added) return g.caption;
      return QString();
    };
    QTRY_COMPARE(stored(), QStringLiteral("华南"));
    QTRY_VERIFY(tree->isEnabled());
    QTRY_VERIFY(TeamPane::nodeOf(tree, added));
    QCOMPARE(TeamPane::nodeOf(tree, added)->text(0), QStringLiteral("华南"));
  }

  // In the phrase pane: a category dragged onto its own subcategory is refused and said; a
  // category deleted takes its own phrases, its subcategory's stay under the root.
  void phraseGroupsMovedAndDeleted() {
    const qint64 top = deskA.addGroup(Kind::Phrases, 0, QStringLiteral("活动"));
    const qint64 sub = deskA.addGroup(Kind::Phrases, top, QStringLiteral("促销"));
    QVERIFY(deskA.addPhrase(top, QStringLiteral("活动开始")) > 0);
    const qint64 kept = deskA.addPhrase(sub, QStringLiteral("全场八折"));
    showPhrases();
    clickNode(phrases->TreeView1, top);
    phrases->TreeView1->dropped(TeamPane::nodeOf(phrases->TreeView1, sub));
    QTRY_VERIFY(phrases->TreeView1->isEnabled());
    QTRY_COMPARE(dialogs->texts(), (QStringList{"您确认要移动目录吗？", "不能把分组移到它自己或它的下级分组中"}));
    QCOMPARE(parentOf(Kind::Phrases, sub), top);

    dialogs->clear();
    clickNode(phrases->TreeView1, top);
    phrases->TreeMenu->actions().last()->trigger();  // "删除分类"
    QTRY_VERIFY(phrases->TreeView1->isEnabled());
    QTRY_VERIFY(!TeamPane::nodeOf(phrases->TreeView1, top));
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].caption, Dialogs::deleteCaption());
    QStringList left;
    for (const TeamStore::Phrase& p : deskA.phrases())
      if (p.msg == QStringLiteral("活动开始") || p.id == kept) left << QString::number(p.group) + u'/' + p.msg;
    QCOMPARE(left, QStringList{"0/全场八折"});
  }

  void phrasesSharedBetweenDesks() {
    const qint64 group = deskA.addGroup(Kind::Phrases, 0, QStringLiteral("节日"));
    QVERIFY(deskA.addPhrase(group, QStringLiteral("新年快乐")) > 0);
    showPhrases();
    QVERIFY(TeamPane::nodeOf(phrases->TreeView1, group));
    clickNode(phrases->TreeView1, group);
    QTRY_COMPARE(listed(phrases->teamModel()), QStringList{"新年快乐"});
    QCOMPARE(phrases->gridStack->currentWidget(), phrases->teamGrid);

    // Desk B adds one through the dialog, into the chosen group.
    QTRY_VERIFY(phrases->btnew->isEnabled());
    phrases->btnew->click();
    TForm10* add = ctx->form10;
    QTRY_VERIFY(add->isVisible());
    add->DBMemo1->setPlainText(QStringLiteral("元旦快乐"));
    add->btadd->click();
    QTRY_COMPARE(deskA.phrases(group).size(), 2);
    QCOMPARE(deskA.phrases(group).last().msg, QStringLiteral("元旦快乐"));
    QTRY_COMPARE(listed(phrases->teamModel()), (QStringList{"新年快乐", "元旦快乐"}));
    QVERIFY(add->DBMemo1->toPlainText().isEmpty());
    QVERIFY(!SaveScreenshot(add, QStringLiteral("team"), QStringLiteral("TForm10-team")).isEmpty());
    add->close();

    // And deletes the first.
    QTRY_VERIFY(phrases->btdel->isEnabled());
    phrases->teamGrid->setCurrentIndex(phrases->teamModel()->index(0, 0));
    phrases->btdel->click();
    QTRY_COMPARE(deskA.phrases(group).size(), 1);
    QTRY_COMPARE(listed(phrases->teamModel()), QStringList{"元旦快乐"});
    QVERIFY(!SaveScreenshot(phrases, QStringLiteral("team"), QStringLiteral("TForm5-team")).isEmpty());
  }

  // A workbook imported in team mode: the local import's checks (a bad number, a repeat in
  // the sheet, a number the team holds already in another group) with the rows refused by
  // their row number, the good rows added to the chosen team group, seen by desk A and listed
  // by the pane; the desk's own file gains nothing. The export then writes what is listed.
  void workbookImportAndExport() {
    const qint64 fair = deskA.addGroup(Kind::Contacts, 0, QStringLiteral("展会"));
    const qint64 old = deskA.addGroup(Kind::Contacts, 0, QStringLiteral("老客户"));
    QVERIFY(fair > 0 && old > 0);
    TeamStore::Contact known;
    known.group = old;
    known.mobno = QStringLiteral("13300000009");
    QVERIFY(deskA.addContact(&known) > 0);
    const QString path =
        writeContacts(QStringLiteral("team-import.xlsx"), {{"13300000001", "赵一", "010-1", "展会名单"},
                                                           {"133-0000-0002", "钱二", "", ""},
                                                           {"12", "坏号码", "", ""},
                                                           {"13300000001", "赵一重复", "", ""},
                                                           {"13300000009", "老客户重复", "", ""}});
    QVERIFY(!path.isEmpty());
    const qint64 localBefore = localContacts();

    showBook();
    QVERIFY(book->btexin->isEnabled() && book->btexou->isEnabled() && book->importItem->isEnabled());
    clickNode(book->TreeView1, fair);
    waitBook();
    TForm9* dialog = openImport(path);
    QVERIFY(dialog);
    QTRY_COMPARE(dialog->importView->summary->text(), QStringLiteral("将导入 2 行；1 行号码无效，2 行重复"));
    QCOMPARE(dialog->importView->rejectedList->toPlainText(),
             QStringLiteral("第 4 行：号码位数不对\n第 5 行：号码与第 2 行重复\n第 6 行：号码已在列表中"));
    QCOMPARE(dialog->groupLabel->text(), QStringLiteral("导入到团队分组：展会"));
    QVERIFY(!SaveScreenshot(dialog, QStringLiteral("team"), QStringLiteral("TForm9-team")).isEmpty());
    dialog->LbSpeedButton1->click();
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("数据导入成功!\n已导入 2 行；1 行号码无效，2 行重复（未导入）"
                                                          "\n导入到团队分组：展会")});
    QList<QStringList> stored;
    for (const TeamStore::Contact& c : deskA.contacts(fair)) {
      stored << fieldsOf(c);
      QCOMPARE(c.changedBy, QStringLiteral("desk-B"));
    }
    QCOMPARE(stored,
             (QList<QStringList>{{"13300000001", "赵一", "010-1", "展会名单"}, {"13300000002", "钱二", "", ""}}));
    QCOMPARE(deskA.contacts(old).size(), 1);
    QTRY_COMPARE(listed(book->teamModel()), (QStringList{"13300000001", "13300000002"}));
    QCOMPARE(localContacts(), localBefore);
    waitBook();

    // The export: the listed rows with the local export's columns, 分组 naming the team group.
    const QString out = install->file(QStringLiteral("team-export.xlsx"));
    dialogs->clear();
    dialogs->queueFile(out);
    book->btexou->click();
    QTRY_COMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Information);
    QList<QStringList> sheet;
    QString error;
    QVERIFY2(ReadSheetRows(
                 out, 1, 5, [&sheet](int, const QStringList& cells) { return sheet << cells, true; }, &error),
             qPrintable(error));
    QCOMPARE(sheet, (QList<QStringList>{ExportTables::addressBook().titles(),
                                        {"13300000001", "赵一", "010-1", "展会名单", "展会"},
                                        {"13300000002", "钱二", "", "", "展会"}}));
    waitBook();
  }

  // The server stopped: both panes say so in the grid's place, never an empty list, and
  // list again by themselves once the link finds the server back.
  void serverAwayIsSaidAndPassed() {
    const qint64 group = deskA.addGroup(Kind::Contacts, 0, QStringLiteral("停机前"));
    TeamStore::Contact c;
    c.group = group;
    c.mobno = QStringLiteral("13500000001");
    QVERIFY(deskA.addContact(&c) > 0);
    showBook();
    clickNode(book->TreeView1, 0);
    waitBook();
    QVERIFY(pg.stop());
    clickNode(book->TreeView1, group);
    QTRY_COMPARE(book->gridStack->currentWidget(), book->teamState);
    QVERIFY2(book->teamState->text().startsWith(QStringLiteral("无法连接团队数据库")),
             qPrintable(book->teamState->text()));
    QVERIFY(book->teamState->isVisible());
    QVERIFY(!book->teamGrid->isVisible());
    QVERIFY(dialogs->shown.isEmpty());
    QVERIFY(!SaveScreenshot(book, QStringLiteral("team"), QStringLiteral("TForm4-server-away")).isEmpty());

    // The phrase pane shown meanwhile says it too, with the cause.
    phrases->hide();
    phrases->show();
    QTRY_COMPARE(phrases->gridStack->currentWidget(), phrases->teamState);
    QVERIFY2(phrases->teamState->text().contains(QStringLiteral("服务器没有运行")),
             qPrintable(phrases->teamState->text()));
    QVERIFY(!SaveScreenshot(phrases, QStringLiteral("team"), QStringLiteral("TForm5-server-away")).isEmpty());

    QVERIFY2(pg.start(), qPrintable(pg.errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(link->isAvailable(), 15000);
    QTRY_COMPARE(book->gridStack->currentWidget(), book->teamGrid);
    QTRY_COMPARE(listed(book->teamModel()), QStringList{"13500000001"});
    QTRY_COMPARE(phrases->gridStack->currentWidget(), phrases->teamGrid);
    QVERIFY(phrases->teamModel()->rowCount() > 0);
    QVERIFY(dialogs->shown.isEmpty());
  }

  // An import while the server is stopped says that it cannot be reached, keeps the dialog
  // open and writes nothing, neither to the server nor to the desk's own file.
  void importWithServerAwayWritesNothing() {
    // Desk A's connection did not live through the last stop.
    deskA.close();
    QVERIFY2(deskA.open(pg.settings(QStringLiteral("desk-A")), kAccount), qPrintable(deskA.lastError()));
    const qint64 group = deskA.addGroup(Kind::Contacts, 0, QStringLiteral("停机导入"));
    const QString path = writeContacts(QStringLiteral("away.xlsx"), {{"13200000001", "孙三", "", ""}});
    QVERIFY(!path.isEmpty());
    const qint64 localBefore = localContacts();
    showBook();
    clickNode(book->TreeView1, group);
    waitBook();
    QVERIFY(pg.stop());
    TForm9* dialog = openImport(path);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->groupLabel->text().contains(QStringLiteral("无法连接团队数据库")));
    QVERIFY(!SaveScreenshot(dialog, QStringLiteral("team"), QStringLiteral("TForm9-server-away")).isEmpty());
    QTRY_VERIFY(dialog->LbSpeedButton1->isEnabled());
    dialog->LbSpeedButton1->click();
    QTRY_COMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Warning);
    QVERIFY2(dialogs->shown[0].text.contains(QStringLiteral("\n无法连接团队数据库")),
             qPrintable(dialogs->shown[0].text));
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->importView->summary->text().startsWith(QStringLiteral("无法连接团队数据库")));
    QVERIFY(!SaveScreenshot(dialog, QStringLiteral("team"), QStringLiteral("TForm9-import-refused")).isEmpty());
    dialog->close();

    QVERIFY2(pg.start(), qPrintable(pg.errorText()));
    deskA.close();
    QVERIFY2(deskA.open(pg.settings(QStringLiteral("desk-A")), kAccount), qPrintable(deskA.lastError()));
    bool ok = false;
    QCOMPARE(deskA.contacts(group, &ok).size(), 0);
    QVERIFY(ok);
    QCOMPARE(localContacts(), localBefore);
  }
};

QTEST_MAIN(TstTeamPanes)
#include "tst_team_panes.moc"
