// The phrase pane and its add dialog in the real program windows over a real database:
// the tree and the lists at showing, a category's list, two phrases added in a row into
// the chosen category, a phrase chosen into the SMS and MMS panes' message boxes, the
// grid menu on a single click, deleting a phrase, and the category deletion with its
// confirmation. Renders TForm5 and TForm10 to PNG (VESKO_SHOTS_DIR, else a temporary folder).
#include <QApplication>
#include <QContextMenuEvent>
#include <QtTest>

#include <memory>

#include "app/AppContext.h"
#include "data/Database.h"
#include "data/QueryModel.h"
#include "media/MMS.h"
#include "sms/Unit10.h"
#include "sms/Unit3.h"
#include "sms/Unit5.h"
#include "support/FakeDialogs.h"
#include "support/Screenshot.h"
#include "support/TempInstall.h"
#include "widgets/TreeUtils.h"

class TstPhrasesPane : public QObject {
  Q_OBJECT

  std::unique_ptr<TempInstall> install;
  std::unique_ptr<FakeDialogs> dialogs;
  std::unique_ptr<AppContext> ctx;
  TForm5* pane = nullptr;

  void exec(const QString& sql, const QVariantList& params = {}) {
    const Database::Result r = Database::conn1().exec(sql, params);
    QVERIFY2(r.ok, qPrintable(r.error));
  }
  void phrase(const QString& uid, int tid, const QString& msg) {
    exec("INSERT INTO mbsms (uid, tid, msg) VALUES (?, ?, ?)", {uid, tid, msg});
  }
  void showPane() {
    pane->resize(760, 460);
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane));
    QTRY_VERIFY(!pane->treeUtils()->loading());
  }
  QStringList listed() const {
    QStringList out;
    for (int r = 0; r < pane->model()->rowCount(); ++r) out << pane->model()->value(r, "msg").toString();
    return out;
  }
  void clickNode(int id) {
    QTreeWidgetItem* node = pane->treeUtils()->nodeOf(id);
    QVERIFY(node);
    QTest::mouseClick(pane->TreeView1->viewport(), Qt::LeftButton, {}, pane->TreeView1->visualItemRect(node).center());
    QCOMPARE(pane->selectedId(), id);
  }
  void chooseRow(int row) { pane->grid->setCurrentIndex(pane->model()->index(row, 0)); }
  QStringList phrasesInTable() {
    QStringList out;
    for (const QVariantList& r : Database::conn1().exec("SELECT uid, tid, msg FROM mbsms ORDER BY id").rows)
      out << r[0].toString() + u'/' + r[1].toString() + u'/' + r[2].toString();
    return out;
  }

 private Q_SLOTS:
  void init() {
    install = std::make_unique<TempInstall>();
    dialogs = std::make_unique<FakeDialogs>();
    ctx = std::make_unique<AppContext>();
    ctx->session.uid = QStringLiteral("demo");
    pane = ctx->form5;
    // 我的目录 > 节日 (1) > 春节 (2); 通知 (3)
    exec(
        "INSERT INTO mb (ID, PID, Caption, uid) VALUES (1, 0, '节日', 'demo'), (2, 1, '春节', 'demo'), "
        "(3, 0, '通知', 'demo')");
    phrase("demo", 0, "明天开会");
    phrase("guest", 1, "节日快乐");
    phrase("demo", 1, "中秋快乐");
    phrase("other", 1, "别人的");
    phrase("demo", 2, "新春快乐");
  }
  void cleanup() {
    ctx.reset();
    pane = nullptr;
    dialogs.reset();
    install.reset();
  }

  void showingAndCategories() {
    showPane();
    QCOMPARE(pane->TreeView1->topLevelItem(0)->text(0), QStringLiteral("我的目录"));
    QCOMPARE(listed(), (QStringList{"新春快乐", "中秋快乐", "节日快乐", "明天开会"}));
    clickNode(1);
    QCOMPARE(listed(), (QStringList{"中秋快乐", "节日快乐"}));
    pane->keystr->setText("春");
    QTest::mouseClick(pane->btfind, Qt::LeftButton);
    QCOMPARE(listed(), QStringList{"新春快乐"});
    QCOMPARE(pane->btselect->pos(), QPoint(245, pane->height() - 28));
    QCOMPARE(pane->btdel->pos(), QPoint(395, pane->height() - 28));
    QVERIFY(!SaveScreenshot(pane, "phrases", "TForm5").isEmpty());
  }

  void twoPhrasesInARow() {
    showPane();
    clickNode(3);
    QTest::mouseClick(pane->btnew, Qt::LeftButton);
    TForm10* dlg = ctx->form10;
    QTRY_VERIFY(dlg->isVisible());
    QTest::mouseClick(dlg->btadd, Qt::LeftButton);
    QCOMPARE(dialogs->texts(), QStringList{"内容不能为空！字数在 200个字符以内！"});
    dlg->DBMemo1->insertPlainText("周一例会");
    QVERIFY(!SaveScreenshot(dlg, "phrases", "TForm10").isEmpty());
    QTest::mouseClick(dlg->btadd, Qt::LeftButton);
    QVERIFY(dlg->isVisible());
    QVERIFY(dlg->DBMemo1->toPlainText().isEmpty());
    dlg->DBMemo1->insertPlainText("周二例会");
    QTest::mouseClick(dlg->btadd, Qt::LeftButton);
    dlg->DBMemo1->setPlainText(QString(256, u'字'));
    dialogs->clear();
    QTest::mouseClick(dlg->btadd, Qt::LeftButton);
    QCOMPARE(dialogs->texts(), QStringList{"字数在 200个字符以内！"});
    QTest::keyClicks(dlg->DBMemo1, "x");
    QTest::mouseClick(dlg->btclose, Qt::LeftButton);
    QTRY_VERIFY(!dlg->isVisible());
    QCOMPARE(listed(), (QStringList{"周二例会", "周一例会"}));
    QCOMPARE(phrasesInTable().mid(5), (QStringList{"demo/3/周一例会", "demo/3/周二例会"}));
  }

  void choosingIntoTheMessageBoxes() {
    showPane();
    chooseRow(1);
    QTest::mouseClick(pane->btselect, Qt::LeftButton);
    QCOMPARE(ctx->form3->txt->toPlainText(), QStringLiteral("中秋快乐"));

    // A single click selects the row and opens nothing.
    const QRect cell = pane->grid->visualRect(pane->model()->index(2, 0));
    QTest::mouseClick(pane->grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(pane->grid->currentIndex().row(), 2);
    QVERIFY(!pane->PopupMenu1->isVisible());
    // A right click opens the grid menu for the row under the mouse; "至：彩信" fills the MMS text.
    chooseRow(0);
    QContextMenuEvent menuAt(QContextMenuEvent::Mouse, cell.center(),
                             pane->grid->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(pane->grid->viewport(), &menuAt);
    QTRY_VERIFY(pane->PopupMenu1->isVisible());
    QCOMPARE(pane->grid->currentIndex().row(), 2);
    QCOMPARE(pane->PopupMenu1->actions()[1]->text(), QStringLiteral("至：彩信"));
    pane->PopupMenu1->actions()[1]->trigger();
    pane->PopupMenu1->close();
    QCOMPARE(ctx->form14->mmstxt->toPlainText(), QStringLiteral("节日快乐"));

    // A double click chooses into the SMS pane, with no menu on the way.
    const QRect first = pane->grid->visualRect(pane->model()->index(0, 0));
    QTest::mouseClick(pane->grid->viewport(), Qt::LeftButton, {}, first.center());  // the double click's first press
    QTest::mouseDClick(pane->grid->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(ctx->form3->txt->toPlainText(), QStringLiteral("新春快乐"));
    QVERIFY(!pane->PopupMenu1->isVisible());

    // Deleting the current phrase.
    chooseRow(0);
    QTest::mouseClick(pane->btdel, Qt::LeftButton);
    QCOMPARE(listed(), (QStringList{"中秋快乐", "节日快乐", "明天开会"}));
  }

  void categoryCommands() {
    showPane();
    auto captions = [] {
      QStringList out;
      for (const QVariantList& r : Database::conn1().exec("SELECT ID, PID, Caption FROM mb ORDER BY ID").rows)
        out << r[0].toString() + u'/' + r[1].toString() + u'/' + r[2].toString();
      return out;
    };
    // A new category becomes the current one with its caption open for typing its name.
    clickNode(3);
    pane->addCategoryClick();  // beside 通知
    QCOMPARE(pane->TreeView1->currentItem(), pane->treeUtils()->nodeOf(4));
    auto* naming = pane->TreeView1->viewport()->findChild<QLineEdit*>();
    QVERIFY(naming && naming->isVisible());
    QCOMPARE(naming->text(), QStringLiteral("未命名分类"));
    QVERIFY(!SaveScreenshot(pane, "phrases", "TForm5-new-category").isEmpty());
    naming->setText(QStringLiteral("培训"));
    QTest::keyClick(naming, Qt::Key_Return);
    QTRY_COMPARE(captions().mid(3), (QStringList{"4/0/培训"}));
    clickNode(3);
    pane->addChildCategoryClick();  // under 通知
    QCOMPARE(pane->TreeView1->currentItem(), pane->treeUtils()->nodeOf(5));
    QCOMPARE(captions().mid(3), (QStringList{"4/0/培训", "5/3/未命名分类"}));
    clickNode(3);                                                         // leaves the name as it is
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed editors
    QCOMPARE(captions().mid(3), (QStringList{"4/0/培训", "5/3/未命名分类"}));

    // "编辑分类": the caption typed in place is stored when editing ends.
    pane->editCategoryClick();
    auto* editor = pane->TreeView1->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(QStringLiteral("会议"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(captions()[2], QStringLiteral("3/0/会议"));
    QCOMPARE(pane->treeUtils()->nodeOf(3)->text(0), QStringLiteral("会议"));
  }

  void deletingACategory() {
    showPane();
    const QStringList before = phrasesInTable();
    // The root is refused before anything is asked or deleted.
    clickNode(0);
    pane->deleteCategoryClick();
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown[0].text, QStringLiteral("禁止删除根节目录！"));
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Critical);
    QCOMPARE(phrasesInTable(), before);

    // "No" keeps everything.
    clickNode(1);
    dialogs->clear();
    dialogs->queueAnswer(Dialogs::Answer::No);
    pane->deleteCategoryClick();
    QCOMPARE(dialogs->shown[0].text,
             QStringLiteral("删除分类“节日”？\n分类中的 1 条短语将一起删除，不可恢复。\n其下的 1 "
                            "个子分类一起删除；子分类中的 1 条短语不删除，移到“我的目录”。"));
    QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Question);
    QCOMPARE(dialogs->shown[0].caption, QStringLiteral("确认删除"));
    QCOMPARE(phrasesInTable(), before);

    // "Yes": the account's phrases of that category go; shared ones and other accounts'
    // stay; those of its sub-category stay and go to the root, as the question said; the
    // list shows the account's own phrases.
    pane->deleteCategoryClick();
    QCOMPARE(phrasesInTable(),
             (QStringList{"demo/0/明天开会", "guest/1/节日快乐", "other/1/别人的", "demo/0/新春快乐"}));
    QCOMPARE(listed(), (QStringList{"明天开会", "新春快乐"}));
    QVERIFY(!pane->treeUtils()->nodeOf(1));
    QVERIFY(!pane->treeUtils()->nodeOf(2));
    QVERIFY(pane->treeUtils()->nodeOf(3));
  }
};

QTEST_MAIN(TstPhrasesPane)
#include "tst_phrases_pane.moc"
