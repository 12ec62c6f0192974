// The recipient box as a user edits it: typing, line breaks, deleting, selection, the
// clipboard and the mouse, with the count beside it following every change; and the window
// staying responsive while a long list is loaded and its duplicates removed.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "support/Screenshot.h"
#include "widgets/NumberListWidget.h"

namespace {

// Plays `keys` into the box: characters are typed, except these, which stand for keys:
// "\n" Enter, "\b" Backspace, "~" Delete, "<" ">" "^" "_" the arrows, "{" "}" Shift with
// Left and Right, "H" Home, "E" End, "[" "]" Ctrl with Home and End, "A" "C" "X" "V"
// Ctrl with the letter.
void play(QWidget* box, const QString& keys) {
  struct Key {
    QChar token;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  static const Key kKeys[] = {
      {u'\n', Qt::Key_Return, Qt::NoModifier},  {u'\b', Qt::Key_Backspace, Qt::NoModifier},
      {u'~', Qt::Key_Delete, Qt::NoModifier},   {u'<', Qt::Key_Left, Qt::NoModifier},
      {u'>', Qt::Key_Right, Qt::NoModifier},    {u'^', Qt::Key_Up, Qt::NoModifier},
      {u'_', Qt::Key_Down, Qt::NoModifier},     {u'{', Qt::Key_Left, Qt::ShiftModifier},
      {u'}', Qt::Key_Right, Qt::ShiftModifier}, {u'H', Qt::Key_Home, Qt::NoModifier},
      {u'E', Qt::Key_End, Qt::NoModifier},      {u'[', Qt::Key_Home, Qt::ControlModifier},
      {u']', Qt::Key_End, Qt::ControlModifier}, {u'A', Qt::Key_A, Qt::ControlModifier},
      {u'C', Qt::Key_C, Qt::ControlModifier},   {u'X', Qt::Key_X, Qt::ControlModifier},
      {u'V', Qt::Key_V, Qt::ControlModifier},
  };
  for (const QChar c : keys) {
    const auto* special = std::find_if(std::begin(kKeys), std::end(kKeys), [c](const Key& k) { return k.token == c; });
    if (special != std::end(kKeys))
      QTest::keyClick(box, special->key, special->modifiers);
    else
      QTest::keyClicks(box, QString(c));
  }
}

NumberListWidget::Variant linesVariant() {
  NumberListWidget::Variant v;
  v.boxName = QStringLiteral("v_no");
  v.countMode = NumberListWidget::CountMode::Lines;
  return v;
}

}  // namespace

class TstNumberBox : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void editing_data() {
    QTest::addColumn<bool>("byLines");  // the voice, MMS and fax count
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");  // where the caret starts
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("count");
    QTest::newRow("typing into the empty box") << false << QString() << 0 << 0 << QStringLiteral("138\n139")
                                               << QStringLiteral("138\n139") << QStringLiteral("2");
    QTest::newRow("Enter splits a line") << false << QStringLiteral("138139") << 0 << 3 << QStringLiteral("\n")
                                         << QStringLiteral("138\n139") << QStringLiteral("2");
    QTest::newRow("Backspace at a line start joins")
        << false << QStringLiteral("138\n139") << 1 << 0 << QStringLiteral("\b") << QStringLiteral("138139")
        << QStringLiteral("1");
    QTest::newRow("Delete at a line end joins") << false << QStringLiteral("138\n139") << 0 << 3 << QStringLiteral("~")
                                                << QStringLiteral("138139") << QStringLiteral("1");
    QTest::newRow("Backspace at the very start does nothing")
        << false << QStringLiteral("1") << 0 << 0 << QStringLiteral("\b") << QStringLiteral("1") << QStringLiteral("1");
    QTest::newRow("comma typed on a line") << false << QStringLiteral("138") << 0 << 3 << QStringLiteral(",139")
                                           << QStringLiteral("138,139") << QStringLiteral("2");
    QTest::newRow("blank lines count once by entries")
        << false << QStringLiteral("1") << 0 << 1 << QStringLiteral("\n\n2") << QStringLiteral("1\n\n2")
        << QStringLiteral("2");
    QTest::newRow("blank lines count by lines") << true << QStringLiteral("1") << 0 << 1 << QStringLiteral("\n\n2")
                                                << QStringLiteral("1\n\n2") << QStringLiteral("3");
    QTest::newRow("final break adds no line") << true << QStringLiteral("1") << 0 << 1 << QStringLiteral("\n")
                                              << QStringLiteral("1\n") << QStringLiteral("1");
    QTest::newRow("selection typed over") << false << QStringLiteral("13800\n13900") << 0 << 5 << QStringLiteral("}}}5")
                                          << QStringLiteral("138005900") << QStringLiteral("1");
    QTest::newRow("selection deleted backwards") << false << QStringLiteral("12345") << 0 << 5 << QStringLiteral("{{\b")
                                                 << QStringLiteral("123") << QStringLiteral("1");
    QTest::newRow("arrows, Home and End")
        << false << QStringLiteral("111\n222\n333") << 1 << 1 << QStringLiteral("^E4_H5]6[7")
        << QStringLiteral("71114\n5222\n3336") << QStringLiteral("3");
    QTest::newRow("Left at a line start goes up")
        << false << QStringLiteral("1\n2") << 1 << 0 << QStringLiteral("<9>>8") << QStringLiteral("19\n28")
        << QStringLiteral("2");
    QTest::newRow("cut and paste lines") << false << QStringLiteral("1\n2\n3") << 0 << 0 << QStringLiteral("}}X]\nV")
                                         << QStringLiteral("2\n3\n1\n") << QStringLiteral("3");
    QTest::newRow("select all, typed over") << true << QStringLiteral("1\n2\n3") << 1 << 0 << QStringLiteral("A9")
                                            << QStringLiteral("9") << QStringLiteral("1");
  }
  void editing() {
    QFETCH(bool, byLines);
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, keys);
    NumberListWidget list(byLines ? linesVariant() : NumberListWidget::Variant::sms());
    list.resize(262, 300);
    list.show();
    list.setText(text);
    list.mob->setFocus();
    list.mob->setCursorPosition({line, column});
    play(list.mob, keys);
    QTEST(list.mob->toPlainText(), "expected");
    QTEST(list.text(), "expected");
    QTEST(list.hm->text(), "count");
  }

  void readOnlyWhileLocked() {
    // The box of a list at work takes no typing, but can still be read and copied.
    NumberListWidget list;
    list.setText(QStringLiteral("138\n139"));
    list.mob->setReadOnly(true);
    play(list.mob, QStringLiteral("5\b\n"));
    QCOMPARE(list.text(), QStringLiteral("138\n139"));
    play(list.mob, QStringLiteral("AC"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("138\n139"));
  }

  void mouse() {
    NumberListWidget list;
    list.resize(262, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QStringList lines;
    for (int i = 0; i < 1000; ++i) lines << QString::number(13800000000LL + i);
    list.setText(lines.join(u'\n'));
    NumberBox* box = list.mob;
    const int lh = box->fontMetrics().lineSpacing();
    // A click on the third line, right of its end: the caret at its end.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(box->viewport()->width() - 5, 4 + 2 * lh + lh / 2));
    QCOMPARE(box->cursorPosition(), (NumberBox::Position{2, 11}));
    // A drag from the start of the first line to the second line selects across the break.
    QTest::mousePress(box->viewport(), Qt::LeftButton, {}, QPoint(1, 4 + lh / 2));
    QMouseEvent move(QEvent::MouseMove, QPointF(box->viewport()->width() - 5, 4 + lh + lh / 2),
                     box->viewport()->mapToGlobal(QPointF(box->viewport()->width() - 5, 4 + lh + lh / 2)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box->viewport(), &move);
    QTest::mouseRelease(box->viewport(), Qt::LeftButton, {}, QPoint(box->viewport()->width() - 5, 4 + lh + lh / 2));
    QCOMPARE(box->selectedText(), QStringLiteral("13800000000\n13800000001"));
    box->setFocus();
    SaveScreenshot(&list, QStringLiteral("number-box"), QStringLiteral("selection"));
    // Double click: the number under the pointer.
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, QPoint(10, 4 + 3 * lh + lh / 2));
    QCOMPARE(box->selectedText(), QStringLiteral("13800000003"));
    // The end of a long list scrolls into view with the caret, and the wheel scrolls.
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(box->cursorPosition(), (NumberBox::Position{999, 11}));
    QCOMPARE(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
    QVERIFY(box->verticalScrollBar()->maximum() > 900);
    QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(box->verticalScrollBar()->value(), 0);
  }

  void staysResponsiveWithALongList() {
    // A 300,000-line file loaded and its duplicates removed while a zero timer measures the
    // longest stretch without an event-loop turn. The bound is generous: it catches work
    // done in one piece on the UI thread, not a slow machine.
    constexpr int kLines = 300000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbers.txt"));
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      for (int i = 0; i < kLines; ++i) f.write(QByteArray::number(13900000000LL + (i * 7919LL) % 100000) + "\r\n");
    }
    NumberListWidget list;
    list.resize(262, 300);
    list.show();
    qint64 longest = 0;
    QStringList busyLines;
    QElapsedTimer gap;
    QTimer tick;
    tick.setInterval(0);
    connect(&tick, &QTimer::timeout, this, [&] {
      longest = qMax(longest, gap.restart());
      if (list.busy() && busyLines.value(busyLines.size() - 1) != list.listStatus->text())
        busyLines << list.listStatus->text();
    });
    gap.start();
    tick.start();
    list.loadFile(path);
    QCOMPARE(list.count(), qint64(kLines));
    QCOMPARE(list.listStatus->text(), QStringLiteral("载入号码 300000 个"));
    list.LbSpeedButton5->click();
    tick.stop();
    QCOMPARE(list.listStatus->text(), QStringLiteral("去掉重复号码 200000 个，剩余 100000 个"));
    QCOMPARE(list.count(), qint64(100000));
    QCOMPARE(list.mob->lines().line(0), QStringLiteral("13900000000"));
    QCOMPARE(list.mob->lines().line(list.mob->lines().size() - 1), QStringLiteral("13900099999"));
    QVERIFY2(longest < 500, qPrintable(QStringLiteral("longest stall %1 ms").arg(longest)));
    QVERIFY2(busyLines.contains(QStringLiteral("正在载入号码…")), qPrintable(busyLines.join(u'|')));
    QVERIFY2(std::any_of(busyLines.begin(), busyLines.end(),
                         [](const QString& s) { return s.startsWith(QStringLiteral("正在去掉重复号码…")); }),
             qPrintable(busyLines.join(u'|')));
  }
};

QTEST_MAIN(TstNumberBox)
#include "tst_number_box.moc"
