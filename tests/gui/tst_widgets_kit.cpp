// Pieces of the widget kit that every window leans on: service calls run off the UI
// thread and applied in order on it (RunInBackground), the busy sign of a running call
// (BusyGuard), and the real message box, which shows its text as plain text and wears
// the program's look.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

#include "platform/Dialogs.h"
#include "support/Screenshot.h"
#include "widgets/Background.h"
#include "widgets/Skin.h"

namespace {

bool busyCursor() {
  return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
}

// Waits until no service call runs any more: a finished call has reported its result.
bool poolIdle() {
  return QTest::qWaitFor([] { return background_detail::servicePool()->activeThreadCount() == 0; }, 5000);
}

}  // namespace

class TstWidgetsKit : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Work runs off the UI thread, results apply on it, in the order the calls started,
  // even when a later call ends first.
  void resultsApplyInStartOrder() {
    QWidget owner;
    QThread* const ui = QThread::currentThread();
    QSemaphore firstMayEnd;
    std::atomic<int> offUi{0};
    QList<int> applied;
    bool appliedOnUi = true;
    const auto apply = [&](int r) {
      applied << r;
      appliedOnUi &= QThread::currentThread() == ui;
    };
    RunInBackground(
        &owner,
        [&] {
          if (QThread::currentThread() != ui) ++offUi;
          firstMayEnd.acquire();
          return 1;
        },
        apply);
    RunInBackground(
        &owner,
        [&] {
          if (QThread::currentThread() != ui) ++offUi;
          return 2;
        },
        apply);
    // The second call has ended and reported; the loop delivers what it can.
    QTRY_COMPARE(background_detail::servicePool()->activeThreadCount(), 1);
    QCoreApplication::processEvents();
    QVERIFY(applied.isEmpty());
    firstMayEnd.release();
    QTRY_COMPARE(applied, (QList<int>{1, 2}));
    QCOMPARE(offUi.load(), 2);
    QVERIFY(appliedOnUi);
  }

  // A window closed while its call runs: the sign goes, the result is dropped.
  void destroyedOwnerGetsNothing() {
    auto* owner = new QWidget;
    auto* button = new QPushButton(owner);
    auto* status = new QLabel(QStringLiteral("ready"), owner);
    QSemaphore mayEnd;
    bool applied = false;
    RunInBackground(
        owner, BusySign{{button}, status, QStringLiteral("busy")},
        [&] {
          mayEnd.acquire();
          return QStringLiteral("late");
        },
        [&](const QString&) { applied = true; });
    QVERIFY(!button->isEnabled());
    QCOMPARE(status->text(), QStringLiteral("busy"));
    QVERIFY(busyCursor());
    delete owner;
    QVERIFY(!QApplication::overrideCursor());
    mayEnd.release();
    QVERIFY(poolIdle());
    QCoreApplication::processEvents();
    QVERIFY(!applied);
  }

  // Signs on the same control nest; together they restore exactly what they found.
  void busySignsNestAndRestore() {
    QWidget window;
    auto* box = new QLineEdit(&window);
    auto* offButton = new QPushButton(&window);
    offButton->setEnabled(false);
    auto* status = new QLabel(QStringLiteral("idle"), &window);
    status->move(0, 40);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());

    auto first = std::make_unique<BusyGuard>(BusySign{{box, offButton}, status, QStringLiteral("one")});
    QVERIFY(!box->isEnabled());
    QCOMPARE(status->text(), QStringLiteral("one"));
    QVERIFY(busyCursor());
    auto second = std::make_unique<BusyGuard>(BusySign{{box}, status, QStringLiteral("two")});
    first.reset();
    QVERIFY(!box->isEnabled());
    QVERIFY(!offButton->isEnabled());
    QCOMPARE(status->text(), QStringLiteral("two"));
    QVERIFY(busyCursor());
    second.reset();
    QVERIFY(box->isEnabled());
    QVERIFY(!offButton->isEnabled());
    QCOMPARE(status->text(), QStringLiteral("idle"));
    QVERIFY(!QApplication::overrideCursor());
    QTRY_VERIFY(box->hasFocus());

    // A link that says itself that its call runs: control and status at once.
    {
      const BusyGuard link(BusySign{{status}, status, QStringLiteral("three")});
      QVERIFY(!status->isEnabled());
      QCOMPARE(status->text(), QStringLiteral("three"));
    }
    QVERIFY(status->isEnabled());
    QCOMPARE(status->text(), QStringLiteral("idle"));
  }

  // The real box never reads its text as markup.
  void messageBoxIsPlainText_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("service status") << QStringLiteral("登录失败：请联系软件厂商。错误码：<b>x</b> a b");
    QTest::newRow("file text") << QStringLiteral("1 < 2 & <i>y</i>\n<a href=\"x\">link</a>");
  }
  void messageBoxIsPlainText() {
    QFETCH(QString, text);
    QString seenText;
    Qt::TextFormat seenFormat = Qt::AutoText;
    bool seen = false;
    QTimer finder;
    connect(&finder, &QTimer::timeout, this, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        seen = true;
        seenText = box->text();
        seenFormat = box->textFormat();
        box->button(QMessageBox::Ok)->click();
        finder.stop();
        return;
      }
    });
    finder.start(20);
    Dialogs::instance().message(nullptr, text, QStringLiteral("登录提示"), Dialogs::Icon::Information);
    QVERIFY(seen);
    QCOMPARE(seenFormat, Qt::PlainText);
    QCOMPARE(seenText, text);
  }

  // The real box looks like the program: the panes' ground and buttons, a title bar with
  // the close button only, never narrower than its caption, the icon it was asked for.
  void messageBoxLook_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::newRow("done") << QStringLiteral("Parlevo")
                          << QStringLiteral("已成功备份至：/home/wu/数据备份_2026-12-16.db")
                          << int(Dialogs::Icon::Information) << int(Dialogs::Buttons::Ok);
    QTest::newRow("long caption, short text")
        << QStringLiteral("恢复备份：检查备份文件并替换当前正在使用的本地数据库") << QStringLiteral("好。")
        << int(Dialogs::Icon::Warning) << int(Dialogs::Buttons::Ok);
    QTest::newRow("question") << QStringLiteral("恢复备份") << QStringLiteral("用备份替换当前的数据库吗？")
                              << int(Dialogs::Icon::Question) << int(Dialogs::Buttons::YesNo);
  }
  void messageBoxLook() {
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(int, icon);
    QFETCH(int, buttons);
    bool seen = false;
    Qt::WindowFlags flags;
    QColor ground;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    int width = 0, captionWidth = 0;
    QTimer finder;
    connect(&finder, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      finder.stop();
      seen = true;
      flags = box->windowFlags();
      ground = box->palette().color(QPalette::Window);
      shownIcon = box->icon();
      width = box->width();
      captionWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
      QVERIFY(
          !SaveScreenshot(box, "kit-shots", QStringLiteral("messagebox_%1").arg(QTest::currentDataTag())).isEmpty());
      box->reject();
    });
    finder.start(20);
    Dialogs::instance().message(nullptr, text, caption, Dialogs::Icon(icon), Dialogs::Buttons(buttons));
    QVERIFY(seen);
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(ground, Skin::mainBackground());
    const QMessageBox::Icon expected = icon == int(Dialogs::Icon::Information) ? QMessageBox::Information
                                       : icon == int(Dialogs::Icon::Warning)   ? QMessageBox::Warning
                                                                               : QMessageBox::Question;
    QCOMPARE(shownIcon, expected);
    QVERIFY2(width >= captionWidth + 100, qPrintable(QStringLiteral("%1 < %2 + 100").arg(width).arg(captionWidth)));
  }
};

QTEST_MAIN(TstWidgetsKit)
#include "tst_widgets_kit.moc"
