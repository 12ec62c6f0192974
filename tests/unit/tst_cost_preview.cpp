// What a send task will cost before it starts: the numbers it sends to, the messages per
// recipient at the account's limit, exact money, the balance left and the confirmation
// threshold; for voice, MMS and fax tasks the same figures as each task's own charge.
#include <QTest>

#include "account/CostPreview.h"
#include "account/Session.h"
#include "media/FaxTask.h"
#include "media/MediaTask.h"
#include "media/MmsTask.h"
#include "media/VoiceTask.h"
#include "sms/MessageText.h"

// Checks CostPreview's counts and money against fixed text lines and, for per-number tasks,
// against the MMS, fax and session calculations, so that all of them agree.
class TstCostPreview : public QObject {
  Q_OBJECT
 private slots:
  void sendableEntries_data() {
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<qint64>("sendable");
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("only line breaks") << "\n\r\n\n" << qint64(0);
    QTest::newRow("lines, commas, trailing break") << "13800138000\n13900139000,13700137000\n" << qint64(3);
    // Four entries of 10, 12, 9 and 13 characters give 2: only the 10- and 12-character ones
    // count.
    QTest::newRow("10 and 12 characters count, 9 and 13 do not")
        << "0101234567\n010123456789\n123456789\n1380013800000" << qint64(2);
    // Removing the blanks and the quotes leaves two 11-character numbers, "13800138000" and
    // "13900139000", so both count.
    QTest::newRow("blanks and quotes vanish first") << "138 0013 8000\n'13900139000'" << qint64(2);
    QTest::newRow("CR LF lines") << "13800138000\r\n13900139000\r\n" << qint64(2);
  }
  void sendableEntries() {
    QFETCH(QString, numbers);
    QFETCH(qint64, sendable);
    QCOMPARE(CostPreview::sendableEntries(numbers), sendable);
  }

  void preview_data() {
    QTest::addColumn<int>("characters");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<qint64>("recipients");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<bool>("reaches");

    // Cost is recipients × segments × price: 3 × 1 × 0.1 = 0.30, which leaves 99.70 of 100.
    QTest::newRow("70 characters at 70: one message")
        << 70 << "70" << qint64(3) << "0.1"
        << "100"
        << "有效号码 3 个 × 1 条 = 3 条，费用 0.30 元，发送后余额 99.70 元"
        << "0.3" << true;
    QTest::newRow("71 at 70: two of 67") << 71 << "70" << qint64(3) << "0.1"
                                         << "0.6"
                                         << "有效号码 3 个 × 2 条 = 6 条，费用 0.60 元，发送后余额 0.00 元"
                                         << "0.61" << false;
    // 10001 × 3 = 30003 messages at 0.08 gives 2,400.24. That equals the threshold exactly, so
    // reaching includes equality. The line groups thousands with commas.
    QTest::newRow("135 at 70: three")
        << 135 << "70" << qint64(10001) << ".08"
        << "1000000.00"
        << "有效号码 10001 个 × 3 条 = 30003 条，费用 2,400.24 元，发送后余额 997,599.76 元"
        << "2400.24" << true;
    // The cost of 0.10 exceeds the balance of 0.05, so the balance after is printed negative,
    // -0.05, rather than clipped at zero.
    QTest::newRow("68 at 67: two") << 68 << "67" << qint64(1) << "0.05"
                                   << "0.05"
                                   << "有效号码 1 个 × 2 条 = 2 条，费用 0.10 元，发送后余额 -0.05 元"
                                   << "100" << false;
    // 7 × 2 × 0.07 = 0.98, leaving 0.02. The threshold "abc" cannot be read, and the row expects
    // it not to be reached.
    QTest::newRow("61 at 60: two of 60") << 61 << "60" << qint64(7) << "0.07"
                                         << "1"
                                         << "有效号码 7 个 × 2 条 = 14 条，费用 0.98 元，发送后余额 0.02 元"
                                         << "abc" << false;
    // No text gives 0 segments and a cost of 0.00, which still reaches a threshold of "0".
    QTest::newRow("no text") << 0 << "70" << qint64(5) << "0.1"
                             << "10"
                             << "有效号码 5 个 × 0 条 = 0 条，费用 0.00 元，发送后余额 10.00 元"
                             << "0" << true;
    // An empty balance shows "—" for the balance after, while the cost is still worked out and
    // compared.
    QTest::newRow("balance not a number") << 10 << "70" << qint64(2) << "0.1"
                                          << ""
                                          << "有效号码 2 个 × 1 条 = 2 条，费用 0.20 元，发送后余额 — 元"
                                          << "0.2" << true;
    // With no readable price, both the cost and the balance show "—", and even a threshold of 0 is
    // not reached.
    QTest::newRow("price not a number") << 10 << "70" << qint64(2) << ""
                                        << "10"
                                        << "有效号码 2 个 × 1 条 = 2 条，费用 — 元，发送后余额 — 元"
                                        << "0" << false;
  }
  void preview() {
    QFETCH(int, characters);
    QFETCH(QString, limit);
    QFETCH(qint64, recipients);
    QFETCH(QString, price);
    QFETCH(QString, balance);
    QFETCH(QString, line);
    QFETCH(QString, threshold);
    QFETCH(bool, reaches);
    // Builds a text of the given length from one repeated character and splits it at the account's
    // limit. Only the segment count is fed to the preview.
    const int segments = MessageText::count(QString(characters, u'字'), MessageText::limitOf(limit)).segments;
    const CostPreview p = CostPreview::of(recipients, segments, price, balance);
    QCOMPARE(p.line(), line);
    QCOMPARE(p.reaches(threshold), reaches);
  }

  // A task charged once per number: the line, and the cost and balance after exactly as
  // the voice task lowers the balance, the MMS task works out its cost and the fax task
  // its estimate and deduction.
  void perNumber_data() {
    QTest::addColumn<qint64>("numbers");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("overdrawn");
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<bool>("reaches");
    // 0.1 × 3 must come out as exactly 0.00 left and not overdrawn, so the sums cannot drift as
    // binary floating point would.
    QTest::newRow("0.1 x 3 leaves exactly nothing")
        << qint64(3) << "0.1"
        << "0.3"
        << "号码 3 个，费用 0.30 元，发送后余额 0.00 元" << false << "0.3" << true;
    // 150,000.00 against a balance of 100,000.00 leaves -50,000.00, which marks the task as
    // overdrawn.
    QTest::newRow("a million numbers, overdrawn")
        << qint64(1000000) << "0.15"
        << "100000.00"
        << "号码 1000000 个，费用 150,000.00 元，发送后余额 -50,000.00 元" << true << "100" << true;
    QTest::newRow("below the threshold") << qint64(7) << ".07"
                                         << "1"
                                         << "号码 7 个，费用 0.49 元，发送后余额 0.51 元" << false << "0.5" << false;
    // A cost of 3 × 10⁻¹² is shown as 0.00 but is kept whole, so it still reaches a threshold of
    // "0".
    QTest::newRow("twelve decimals") << qint64(3) << "0.000000000001"
                                     << "1"
                                     << "号码 3 个，费用 0.00 元，发送后余额 1.00 元" << false << "0" << true;
    QTest::newRow("balance not a number") << qint64(2) << "0.3"
                                          << ""
                                          << "号码 2 个，费用 0.60 元，发送后余额 — 元" << false << "0.6" << true;
    QTest::newRow("price not a number") << qint64(2) << ""
                                        << "10"
                                        << "号码 2 个，费用 — 元，发送后余额 — 元" << false << "0" << false;
  }
  void perNumber() {
    QFETCH(qint64, numbers);
    QFETCH(QString, price);
    QFETCH(QString, balance);
    QFETCH(QString, line);
    QFETCH(bool, overdrawn);
    QFETCH(QString, threshold);
    QFETCH(bool, reaches);
    const CostPreview p = CostPreview::ofNumbers(numbers, price, balance);
    QCOMPARE(p.line(), line);
    QCOMPARE(p.overdrawn(), overdrawn);
    QCOMPARE(p.reaches(threshold), reaches);

    // Turns the preview's cost and balance after into text, or into nothing when a value is
    // absent, so that they can be compared with each task's own result.
    const std::optional<QString> cost = p.cost ? std::optional(p.cost->toString()) : std::nullopt;
    const std::optional<QString> after = p.balanceAfter ? std::optional(p.balanceAfter->toString()) : std::nullopt;
    QCOMPARE(MmsTask::cost(price, numbers), cost);
    // The fax estimate has no empty state of its own, so a missing cost must match an empty
    // string.
    QCOMPARE(FaxTask::estimate(price, numbers), cost.value_or(QString()));
    // The session's deduction is checked only when there is a cost to subtract.
    if (cost) QCOMPARE(Session::balanceAfter(balance, *cost), after);
  }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TstCostPreview)
#include "tst_cost_preview.moc"
