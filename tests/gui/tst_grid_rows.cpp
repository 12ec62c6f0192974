// The rows of the panes' grids as a user meets them, in the real program windows over a
// real database: a click on a row's "选择" check box ticks or unticks that row alone, with
// the counters following (address book, sent log, replies); every delete asks first,
// with the count, and deletes nothing on "no" (address book, phrase library, sent log,
// replies, opt-out list); a group delete says what becomes of the rows under it, and the
// subgroups' rows are kept under the root. Renders the address book with ticked rows and
// the real question box of a group delete to PNG (VESKO_SHOTS_DIR, else a temporary
// folder).
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "contacts/Unit4.h"
#include "data/Database.h"
#include "data/OptOutList.h"
#include "data/QueryModel.h"
#include "sms/OptOutDialog.h"
#include "sms/Unit5.h"
#include "sms/Unit6.h"
#include "sms/Unit8.h"
#include "support/FakeDialogs.h"
#include "support/Screenshot.h"
#include "support/TempInstall.h"
#include "widgets/TreeUtils.h"

namespace {

// Selects, per data row, which window, grid and table a test works on; Contacts, SentLog and
// Replies are the panes with check boxes, while Phrases and OptOut appear only in the delete
// tests.
enum class Pane { Contacts, Phrases, SentLog, Replies, OptOut };

// Runs one statement on the first connection with positional parameters. A failure marks the
// current test failed with the database's error text, but QVERIFY2 returns from run only, so the
// caller goes on.
void run(const QString& sql, const QVariantList& params = {}) {
  const Database::Result r = Database::conn1().exec(sql, params);
  QVERIFY2(r.ok, qPrintable(r.error));
}

// An empty or failed result gives an invalid QVariant from value(0).value(0), so the count reads
// as 0.
qint64 count(const QString& table) {
  return Database::conn1().exec(QStringLiteral("SELECT count(*) FROM ") + table).rows.value(0).value(0).toLongLong();
}

// "tid:text" of the rows of `table` (the field `text`), in storage order.
QStringList filed(const QString& table, const QString& text) {
  // The result is ordered by tid and then by text, not by insertion: rows tid 4 "f4" and tid 0
  // "c2" come out as "0:c2", "4:f4". Table and field names are spliced into the SQL, so only fixed
  // names may be passed.
  QStringList out;
  for (const QVariantList& r :
       Database::conn1().exec(QStringLiteral("SELECT tid, %1 FROM %2 ORDER BY 1, 2").arg(text, table)).rows)
    out << r[0].toString() + u':' + r[1].toString();
  return out;
}

}  // namespace

// init gives each test function, and each of its data rows, a fresh temporary install, fake
// dialogs and program context; cleanup drops them afterwards.
class TstGridRows : public QObject {
  Q_OBJECT

  std::unique_ptr<TempInstall> install;
  // Answers are queued with queueAnswer before a question is asked; texts() and shown report the
  // questions the program put.
  std::unique_ptr<FakeDialogs> dialogs;
  // Holds the program's windows (form4, form5, form6, form8) and the signed-in session used by
  // every test.
  std::unique_ptr<AppContext> ctx;

  // A fixed size and a wait for exposure come before any click, because clicks are aimed at
  // positions computed from visualRect. A failed wait returns from show only.
  void show(QWidget* w) {
    w->resize(900, 500);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
  }
  // A plain click (no Ctrl) in the middle of the check cell of `row`.
  static void clickCheck(QTableView* grid, int row) {
    // Column 0 is the check column, and the point is in viewport coordinates, which is where
    // QTableView takes mouse events.
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  }
  // Returns the ticked rows in ascending order, read from CheckStateRole of column 0, so it can be
  // compared with a literal list.
  static QList<int> ticked(const QTableView* grid) {
    QList<int> rows;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
      if (grid->model()->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked) rows << r;
    return rows;
  }

 private Q_SLOTS:
  // The install comes first, then the dialogs, then the context that uses them.
  void init() {
    install = std::make_unique<TempInstall>();
    dialogs = std::make_unique<FakeDialogs>();
    ctx = std::make_unique<AppContext>();
    ctx->session.uid = QStringLiteral(" demo ");
  }
  // Released in the reverse order of init, so the context and its windows are gone before the
  // dialogs and the install they may use.
  void cleanup() {
    ctx.reset();
    dialogs.reset();
    install.reset();
  }

  void checkBoxesTickOneByOne_data() {
    QTest::addColumn<Pane>("pane");
    QTest::newRow("address book") << Pane::Contacts;
    QTest::newRow("sent log") << Pane::SentLog;
    QTest::newRow("replies") << Pane::Replies;
  }
  // Rows are inserted before the window is shown, so the first load of the grid already holds all
  // four.
  void checkBoxesTickOneByOne() {
    QFETCH(Pane, pane);
    QWidget* window = nullptr;
    QTableView* grid = nullptr;
    QWidget* selected = nullptr;  // the counter of ticked rows (a line edit or a label)
    for (int i = 0; i < 4; ++i) {
      const QString number = QStringLiteral("1380000000%1").arg(i);
      if (pane == Pane::Contacts) run("INSERT INTO telbook (uid, mobno, tid) VALUES ('demo', ?, 0)", {number});
      if (pane == Pane::SentLog)
        run("INSERT INTO send (uid, mobno, num, msg, tag) VALUES ('demo', ?, 1, 'm', '成功')", {number});
      if (pane == Pane::Replies)
        run("INSERT INTO backsms (uid, mobno, msg, msp) VALUES ('demo', ?, 'r', '1')", {number});
    }
    // Each pane has its own grid and its own counter of ticked rows.
    if (pane == Pane::Contacts) {
      window = ctx->form4;
      grid = ctx->form4->wwDBGrid1;
      selected = ctx->form4->selmobno;
    } else if (pane == Pane::SentLog) {
      window = ctx->form8;
      grid = ctx->form8->grid;
      selected = ctx->form8->selmobno;
    } else {
      window = ctx->form6;
      grid = ctx->form6->grid;
      selected = ctx->form6->selmobno;
    }
    show(window);
    // Polls until the model has loaded the four rows, since loading may finish after the window is
    // exposed.
    QTRY_COMPARE(grid->model()->rowCount(), 4);
    // Reading the "text" property works for both a QLineEdit and a QLabel counter.
    auto counter = [selected] { return selected->property("text").toString(); };

    // Each click adds its row; a second click on a row takes only that row out.
    const struct {
      int row;
      QList<int> after;
    } clicks[] = {{0, {0}}, {2, {0, 2}}, {1, {0, 1, 2}}, {2, {0, 1}}, {0, {1}}, {3, {1, 3}}};
    for (const auto& c : clicks) {
      clickCheck(grid, c.row);
      QCOMPARE(ticked(grid), c.after);
      QCOMPARE(counter(), QString::number(c.after.size()));
    }
    // A double click on a box is two ticks, as the window system delivers it (press,
    // release, press, double click, release): the row is as before.
    const QPoint box = grid->visualRect(grid->model()->index(0, 0)).center();
    // This click supplies the first press and release of the double click, so the five events
    // together toggle row 0 twice and leave {1, 3}.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, box);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, box);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, box);
    QCOMPARE(ticked(grid), (QList<int>{1, 3}));
    // In the address book a click on a cell outside the check column replaces the ticks: rows {1,
    // 3} become {2} and the counter becomes 1.
    if (pane == Pane::Contacts) {
      // The address book's ticks are its selection: a click on another cell still selects
      // that row alone.
      QCOMPARE(grid->selectionModel()->selectedRows().size(), 2);
      QVERIFY(!SaveScreenshot(window, "gridrows", "TForm4-ticked").isEmpty());
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(2, 2)).center());
      QCOMPARE(ticked(grid), QList<int>{2});
      QCOMPARE(counter(), QStringLiteral("1"));
    }
  }

  // Columns: the pane, the answer given, the one question expected, the table checked afterwards,
  // and the rows left in it.
  void deletesAsk_data() {
    QTest::addColumn<Pane>("pane");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("table");
    QTest::addColumn<qint64>("left");
    const QString contacts = QStringLiteral("删除选中的 50 个联系人？");
    const QString phrase = QStringLiteral("删除选中的 1 条短语？\n短语0");
    const QString sent = QStringLiteral("删除选中的 3 条发送记录？");
    const QString reply = QStringLiteral("删除选中的 1 条回复短信？\n13800000000");
    const QString optOut = QStringLiteral("删除选中的 2 个退订号码？\n删除后这些号码会再收到发送的短信。");
    // The expected counts are the rows inserted minus those chosen when the answer is yes.
    // Contacts go from 50 to 0, phrases from 3 to 2, the sent log from 4 to 1 (three ticked),
    // replies from 2 to 1, and opt-out numbers from 3 to 1 (two selected).
    QTest::newRow("address book, 全选, yes") << Pane::Contacts << true << contacts << "telbook" << qint64(0);
    QTest::newRow("address book, 全选, no") << Pane::Contacts << false << contacts << "telbook" << qint64(50);
    QTest::newRow("phrase, yes") << Pane::Phrases << true << phrase << "mbsms" << qint64(2);
    QTest::newRow("phrase, no") << Pane::Phrases << false << phrase << "mbsms" << qint64(3);
    QTest::newRow("sent log, yes") << Pane::SentLog << true << sent << "send" << qint64(1);
    QTest::newRow("sent log, no") << Pane::SentLog << false << sent << "send" << qint64(4);
    QTest::newRow("reply, yes") << Pane::Replies << true << reply << "backsms" << qint64(1);
    QTest::newRow("reply, no") << Pane::Replies << false << reply << "backsms" << qint64(2);
    QTest::newRow("opt-out numbers, yes") << Pane::OptOut << true << optOut << "optout" << qint64(1);
    QTest::newRow("opt-out numbers, no") << Pane::OptOut << false << optOut << "optout" << qint64(3);
  }
  void deletesAsk() {
    QFETCH(Pane, pane);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QString, table);
    QFETCH(qint64, left);
    // Queued before any click, so the first question asked takes this answer.
    dialogs->queueAnswer(yes ? Dialogs::Answer::Yes : Dialogs::Answer::No);
    switch (pane) {
      case Pane::Contacts: {
        for (int i = 0; i < 50; ++i)
          run("INSERT INTO telbook (uid, mobno, tid) VALUES ('demo', ?, 0)",
              {QStringLiteral("1380000%1").arg(i, 4, 10, QChar(u'0'))});
        TForm4* p = ctx->form4;
        // With 50 rows and pages of 20, select-all must report 50 in the question, not the 20 rows
        // loaded.
        p->model()->setPageSize(20);  // "全选" counts the rows not loaded yet
        show(p);
        QTest::mouseClick(p->CheckBox1, Qt::LeftButton);
        QTest::mouseClick(p->btde, Qt::LeftButton);
        QCOMPARE(p->selmobno->text(), yes ? QStringLiteral("0") : QStringLiteral("50"));
        break;
      }
      case Pane::Phrases: {
        for (int i = 0; i < 3; ++i)
          run("INSERT INTO mbsms (uid, tid, msg) VALUES ('demo', 0, ?)", {QStringLiteral("短语%1").arg(i)});
        TForm5* p = ctx->form5;
        show(p);
        QTRY_COMPARE(p->model()->rowCount(), 3);
        // Picks the row whose key is 1 instead of assuming row order; the expected question quotes
        // "短语0".
        const int row = p->model()->rowOfKey(1);
        p->grid->setCurrentIndex(p->model()->index(row, 0));
        QTest::mouseClick(p->btdel, Qt::LeftButton);
        break;
      }
      case Pane::SentLog: {
        for (int i = 0; i < 4; ++i)
          run("INSERT INTO send (uid, mobno, num, msg, tag) VALUES ('demo', ?, 1, 'm', '成功')",
              {QStringLiteral("1380000000%1").arg(i)});
        TForm8* p = ctx->form8;
        show(p);
        // Three of the four rows are ticked, giving "3 条发送记录" in the question and one row left on
        // yes.
        for (int row : {0, 1, 3}) clickCheck(p->grid, row);
        QTest::mouseClick(p->btdel, Qt::LeftButton);
        QCOMPARE(p->selmobno->text(), yes ? QStringLiteral("0") : QStringLiteral("3"));
        break;
      }
      case Pane::Replies: {
        run("INSERT INTO backsms (uid, mobno, msg, msp, intime) VALUES ('demo', '13800000000', 'a', '1', '2026-12-16 "
            "09:00:00')");
        run("INSERT INTO backsms (uid, mobno, msg, msp, intime) VALUES ('demo', '13800000001', 'b', '1', '2026-12-15 "
            "09:00:00')");
        TForm6* p = ctx->form6;
        show(p);
        QTRY_COMPARE(p->model()->rowCount(), 2);
        // The grid's order is not assumed: the test finds the row holding 13800000000, the number
        // quoted in the expected question.
        const int row = p->model()->value(0, "mobno") == QStringLiteral("13800000000") ? 0 : 1;
        p->grid->setCurrentIndex(p->model()->index(row, 1));
        QTest::mouseClick(p->btdel, Qt::LeftButton);
        break;
      }
      case Pane::OptOut: {
        // add returns how many numbers it added, so all three must be new.
        QCOMPARE(OptOutList::add(Database::conn1(), "demo", {"13800000007", "13800000008", "13800000009"}), 3);
        show(ctx->form6);
        QTest::mouseClick(ctx->form6->btoptout, Qt::LeftButton);
        TOptOutDialog* dlg = ctx->form6->optOut;
        // The dialog is opened by the button click and may show after it returns, hence the
        // polling.
        QTRY_VERIFY(dlg->isVisible());
        dlg->list->item(0)->setSelected(true);
        dlg->list->item(2)->setSelected(true);
        QTest::mouseClick(dlg->btremove, Qt::LeftButton);
        // The list shown must match the table: 1 number left on yes, 3 on no.
        QCOMPARE(dlg->list->count(), int(left));
        break;
      }
    }
    // Exactly one question is expected. Every pane asks with Yes/No, the question icon and the
    // same caption.
    QCOMPARE(dialogs->texts(), QStringList{question});
    QCOMPARE(dialogs->shown.value(0).buttons, Dialogs::Buttons::YesNo);
    QCOMPARE(dialogs->shown.value(0).icon, Dialogs::Icon::Question);
    QCOMPARE(dialogs->shown.value(0).caption, QStringLiteral("确认删除"));
    QCOMPARE(count(table), left);
  }

  // Groups 1 > 2 > 3 and 4: two rows filed in 1, one in 2, two in 3, one in 4 and one
  // under the root.
  void groupDeleteSaysWhatHappens_data() {
    QTest::addColumn<bool>("phrases");
    QTest::addColumn<bool>("yes");
    QTest::newRow("address book, yes") << false << true;
    QTest::newRow("address book, no") << false << false;
    QTest::newRow("phrase library, yes") << true << true;
    QTest::newRow("phrase library, no") << true << false;
  }
  void groupDeleteSaysWhatHappens() {
    QFETCH(bool, phrases);
    QFETCH(bool, yes);
    const QString groups = phrases ? QStringLiteral("mb") : QStringLiteral("tel");
    const QString items = phrases ? QStringLiteral("mbsms") : QStringLiteral("telbook");
    const QString text = phrases ? QStringLiteral("msg") : QStringLiteral("mobno");
    // Pairs of (group id, parent id), with 0 as the root: 1 > 2 > 3 and 4 directly under the root.
    const QList<QPair<int, int>> tree{{1, 0}, {2, 1}, {3, 2}, {4, 0}};
    for (const auto& [id, pid] : tree)
      run(QStringLiteral("INSERT INTO %1 (ID, PID, Caption, uid) VALUES (?, ?, ?, 'demo')").arg(groups),
          {id, pid, QStringLiteral("组%1").arg(id)});
    // Pairs of (group id, text). The first value is stored in tid, and 0 files the row under the
    // root.
    const QList<QPair<int, QString>> rows{{1, "a1"}, {1, "b1"}, {2, "c2"}, {3, "d3"}, {3, "e3"}, {4, "f4"}, {0, "g0"}};
    for (const auto& [tid, value] : rows)
      run(QStringLiteral("INSERT INTO %1 (uid, tid, %2) VALUES ('demo', ?, ?)").arg(items, text), {tid, value});
    dialogs->queueAnswer(yes ? Dialogs::Answer::Yes : Dialogs::Answer::No);

    TTreeUtils* utils = nullptr;
    QTreeWidget* tree1 = nullptr;
    if (phrases) {
      show(ctx->form5);
      QTRY_VERIFY(!ctx->form5->treeUtils()->loading());
      utils = ctx->form5->treeUtils();
      tree1 = ctx->form5->TreeView1;
    } else {
      show(ctx->form4);
      QTRY_VERIFY(ctx->form4->tree() && !ctx->form4->tree()->loading());
      utils = ctx->form4->tree();
      tree1 = ctx->form4->TreeView1;
    }
    // nodeOf maps a group id to its tree item; the click on it makes group 1 the one deleted.
    QTreeWidgetItem* group = utils->nodeOf(1);
    QVERIFY(group);
    QTest::mouseClick(tree1->viewport(), Qt::LeftButton, {}, tree1->visualItemRect(group).center());
    if (phrases)
      ctx->form5->deleteCategoryClick();
    else
      ctx->form4->deleteGroupItem->trigger();

    const QString noun = phrases ? QStringLiteral("条短语") : QStringLiteral("个联系人");
    // Group 1 holds a1 and b1 (the 2 deleted with it). Its subgroups 2 and 3 are the 2 subgroups,
    // and their c2, d3 and e3 are the 3 rows moved to the root.
    QCOMPARE(
        dialogs->texts(),
        QStringList{QStringLiteral("删除分类“组1”？\n分类中的 2 %1将一起删除，不可恢复。\n其下的 2 个子分类一起删除；"
                                   "子分类中的 3 %1不删除，移到“我的目录”。")
                        .arg(noun)});
    if (yes) {
      // On yes, a1 and b1 are gone, c2, d3 and e3 now carry tid 0, and g0 and f4 are unchanged.
      // Only group 4 is left, and the removed groups' tree items are gone too.
      QCOMPARE(filed(items, text), (QStringList{"0:c2", "0:d3", "0:e3", "0:g0", "4:f4"}));
      QCOMPARE(count(groups), qint64(1));
      QVERIFY(!utils->nodeOf(1) && !utils->nodeOf(3));
    } else {
      // On no, every row keeps its group and all four groups remain.
      QCOMPARE(filed(items, text), (QStringList{"0:g0", "1:a1", "1:b1", "2:c2", "3:d3", "3:e3", "4:f4"}));
      QCOMPARE(count(groups), qint64(4));
    }
  }

  // The real question box of a group delete: its text whole, and "No" deletes nothing.
  void realQuestionBox() {
    // Without the fake dialogs the program shows a real QMessageBox, which the timer below
    // answers.
    dialogs.reset();  // the program's own boxes
    run("INSERT INTO tel (ID, PID, Caption, uid) VALUES (1, 0, '客户', 'demo'), (2, 1, '老客户', 'demo')");
    run("INSERT INTO telbook (uid, tid, mobno) VALUES ('demo', 1, '13800000001'), ('demo', 2, '13800000002')");
    TForm4* p = ctx->form4;
    show(p);
    QTRY_VERIFY(p->tree() && !p->tree()->loading());
    QTreeWidgetItem* group = p->tree()->nodeOf(1);
    QVERIFY(group);
    QTest::mouseClick(p->TreeView1->viewport(), Qt::LeftButton, {}, p->TreeView1->visualItemRect(group).center());
    QString shown;
    // A zero-delay timer fires inside the modal loop that trigger() starts. It polls until the box
    // is the active modal widget, records the text and a screenshot, then clicks No, which ends
    // the loop.
    QTimer::singleShot(0, this, [&shown] {
      QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      shown = box->text();
      QVERIFY(!SaveScreenshot(box, "gridrows", "group-delete-question").isEmpty());
      box->button(QMessageBox::No)->click();
    });
    p->deleteGroupItem->trigger();
    // "客户" holds one contact and has one subgroup, "老客户", which holds the other.
    QCOMPARE(shown, QStringLiteral("删除分类“客户”？\n分类中的 1 个联系人将一起删除，不可恢复。\n其下的 1 "
                                   "个子分类一起删除；子分类中的 1 个联系人不删除，移到“我的目录”。"));
    // Because the answer was No, both contacts and both groups remain.
    QCOMPARE(count("telbook"), qint64(2));
    QCOMPARE(count("tel"), qint64(2));
  }
};

// Creates the application and runs the private slots in declaration order, calling init and
// cleanup around each test function.
QTEST_MAIN(TstGridRows)
#include "tst_grid_rows.moc"
