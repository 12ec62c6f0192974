// The rules of the MMS and fax submits without their windows: the checks in their order,
// the picture size bound, the cost, the number list as sent, the replies, the opt-out
// list taken out of a task, and the task rows stored in a real encrypted database.
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/OptOutList.h"
#include "media/FaxTask.h"
#include "media/MediaTask.h"
#include "media/MmsTask.h"

using MmsTask::Focus;

// Tests the MMS and fax rules that run without windows. MmsTask::check and FaxTask::check return a
// refusal with its message, plus the field to focus for MMS, or nothing when the task may go; the
// picture checks bound path and size. cost and estimate multiply price strings,
// MediaTask::numberList turns the number box into the comma list sent, and judge maps a service
// reply to accepted or a message. insertTask writes the rows into a new encrypted database that
// init creates before every case and cleanup closes.
class TstMmsFaxRules : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  std::unique_ptr<Database> db;

 private Q_SLOTS:
  void init() {
    const QString path = dir.filePath(QStringLiteral("media.db"));
    // The same path serves every case; removing the file first makes createDatabase start empty
    // rather than find an earlier case's rows.
    QFile::remove(path);
    QString error;
    QVERIFY2(DbMaintenance::createDatabase(path, "media-key", &error), qPrintable(error));
    db = std::make_unique<Database>();
    // configure opens with the same path and key createDatabase used.
    db->configure(path, "media-key");
  }
  void cleanup() { db.reset(); }

  void mmsChecks_data() {
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("title");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("focus");
    // An empty expected message means the check passes.
    const QString none;
    const QString low = QStringLiteral("您余额不足以本次操作,为了不影响您的工作请充值或减少发送量。");
    // Limits come from textLimit per kind; the rows below expect 500 for picture-text and 1000 for
    // text-only, testing each bound and one past it.
    const int picture = MmsTask::textLimit(MmsTask::Kind::PictureText);
    const int text = MmsTask::textLimit(MmsTask::Kind::TextOnly);
    QTest::newRow("no numbers") << "" << qint64(0) << "t" << qint64(0) << picture << "100"
                                << "接收彩信的手机号码为空。" << int(Focus::Numbers);
    // An empty title and the placeholder title are refused alike, focusing the title.
    QTest::newRow("clicked title left empty") << "138" << qint64(1) << "" << qint64(0) << picture << "100"
                                              << "请填写好彩信标题。" << int(Focus::Title);
    QTest::newRow("title placeholder") << "138" << qint64(1) << MmsTask::kTitlePlaceholder << qint64(0) << picture
                                       << "100"
                                       << "请填写好彩信标题。" << int(Focus::Title);
    QTest::newRow("picture kind, 500 chars")
        << "138" << qint64(1) << "t" << qint64(500) << picture << "100" << none << int(Focus::None);
    QTest::newRow("picture kind, 501 chars") << "138" << qint64(1) << "t" << qint64(501) << picture << "100"
                                             << "内容超过长度。" << int(Focus::Text);
    QTest::newRow("text kind, 1000 chars")
        << "138" << qint64(1) << "t" << qint64(1000) << text << "100" << none << int(Focus::None);
    QTest::newRow("text kind, 1001 chars") << "138" << qint64(1) << "t" << qint64(1001) << text << "100"
                                           << "内容超过长度。" << int(Focus::Text);
    // 3 numbers at the MMS price 0.25 cost 0.75.
    QTest::newRow("balance equal to cost")
        << "1\n2\n3" << qint64(3) << "t" << qint64(1) << picture << "0.75" << none << int(Focus::None);
    // 0.74 is one cent under the 0.75 cost, giving the low-balance message with no field focused.
    QTest::newRow("balance below cost") << "1\n2\n3" << qint64(3) << "t" << qint64(1) << picture << "0.74" << low
                                        << int(Focus::None);
  }
  void mmsChecks() {
    QFETCH(QString, numbers);
    QFETCH(qint64, count);
    QFETCH(QString, title);
    QFETCH(qint64, length);
    QFETCH(int, limit);
    QFETCH(QString, balance);
    QFETCH(QString, message);
    QFETCH(int, focus);
    // The price 0.25 is fixed for every row.
    const auto refusal = MmsTask::check({numbers, count, title, length, limit, balance, QStringLiteral("0.25")});
    QCOMPARE(refusal ? refusal->message : QString(), message);
    // No refusal compares as Focus::None.
    QCOMPARE(refusal ? int(refusal->focus) : int(Focus::None), focus);
  }

  void pictureBounds() {
    QCOMPARE(MmsTask::checkPicturePath(QString())->message, QStringLiteral("没有选择彩信图片文件"));
    QVERIFY(!MmsTask::checkPicturePath(QStringLiteral("/a/b.gif")));
    QVERIFY(!MmsTask::checkPictureSize(100000));
    // 100000 bytes is the largest accepted; 100001 bytes is 97.66 KB, shown as 98 KB.
    QCOMPARE(MmsTask::checkPictureSize(100001)->message, QStringLiteral("彩信图片太大(98 KB)，建议在50K之内。"));
    // sizeText shows 1 KB even for 0 bytes; 448511 bytes is 437.999 KB, shown as 438.
    QCOMPARE(MmsTask::sizeText(0), QStringLiteral("1 KB"));
    QCOMPARE(MmsTask::sizeText(448511), QStringLiteral("438 KB"));
  }

  void numberList_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("sent");
    // A trailing line break yields no empty item, hence no trailing comma.
    QTest::newRow("trailing line break leaves no comma") << "13800000001\n13800000002\n"
                                                         << "13800000001,13800000002";
    QTest::newRow("blanks and CR removed") << " 138 0000 0001\r\n13800000002"
                                           << "13800000001,13800000002";
    // The extension's comma stays as in the box, beside the commas that join numbers.
    QTest::newRow("fax extension keeps its comma") << "02088889999,123\n01066667777"
                                                   << "02088889999,123,01066667777";
  }
  void numberList() {
    QFETCH(QString, box);
    QFETCH(QString, sent);
    QCOMPARE(MediaTask::numberList(box), sent);
  }

  void costAndDeduction() {
    // Prices multiply as decimal strings: 0.3 × 3 = 0.9 and 0.3 × 4 = 1.2, without trailing zeros.
    QCOMPARE(MmsTask::cost(QStringLiteral("0.3"), 3), QStringLiteral("0.9"));
    QCOMPARE(FaxTask::estimate(QStringLiteral("0.3"), 4), QStringLiteral("1.2"));
    // A price that is not a number gives an empty estimate, not 0.
    QCOMPARE(FaxTask::estimate(QStringLiteral("x"), 4), QString());
  }

  void faxChecks_data() {
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("estimate");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("no numbers") << "" << qint64(0) << ""
                                << "100"
                                << "/d.pdf"
                                << "接收传真号码为空。";
    // An estimate equal to the balance passes; 1.19 against 1.2 is refused, with wording that
    // differs from the MMS refusal.
    QTest::newRow("balance equal to cost") << "0201\n0202\n0203\n0204" << qint64(4) << "1.2"
                                           << "1.2"
                                           << "/d.pdf"
                                           << "";
    QTest::newRow("cost above balance") << "0201\n0202\n0203\n0204" << qint64(4) << "1.2"
                                        << "1.19"
                                        << "/d.pdf"
                                        << "您余额不足以本次操作,为了不影响您的工作请充值或减少发送量。再重新发送。";
    // An empty file path is refused once numbers and balance pass.
    QTest::newRow("no document") << "0201" << qint64(1) << "0.3"
                                 << "100"
                                 << ""
                                 << "请先选择文件。支持Word、excel、PDF、图片、PPT";
  }
  void faxChecks() {
    QFETCH(QString, numbers);
    QFETCH(qint64, count);
    QFETCH(QString, estimate);
    QFETCH(QString, balance);
    QFETCH(QString, file);
    QFETCH(QString, message);
    const auto refusal = FaxTask::check({numbers, count, estimate, balance, file});
    QCOMPARE(refusal ? refusal->message : QString(), message);
  }

  void replies_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("mms");
    QTest::addColumn<QString>("fax");
    // One code can give different texts per channel: -02 names the channel, -04 has a message only
    // for MMS, and -05 and " 12 " give none.
    QTest::newRow("-01") << "-01" << false << "余额不足以本次操作,请重新登录再试"
                         << "余额不足以本次操作,请重新登录再试";
    QTest::newRow("-02") << "-02" << false << "很抱歉！您尚未开通彩信服务，如需开通请与我们联系！祝您工作愉快！"
                         << "很抱歉！您尚未开通传真服务，如需开通请与我们联系！祝您工作愉快！";
    QTest::newRow("-03") << "-03" << false << "发送失败!密码验证失败，请重新登录 -03"
                         << "发送失败!密码验证失败，请重新登录 -03";
    QTest::newRow("-04 only MMS names it") << "-04" << false << "参数不足"
                                           << "";
    QTest::newRow("-05 says nothing") << "-05" << false << ""
                                      << "";
    QTest::newRow("-09") << "-09" << false << "系统维护中..请稍候再试！ -9"
                         << "系统维护中..请稍候再试！ -9";
    QTest::newRow("short with blanks") << " 12 " << false << ""
                                       << "";
    // A reply like 20001 is accepted by both, each with its own accepted text.
    QTest::newRow("task number") << "20001" << true << MmsTask::kAccepted << FaxTask::kAccepted;
  }
  void replies() {
    QFETCH(QString, reply);
    QFETCH(bool, accepted);
    QFETCH(QString, mms);
    QFETCH(QString, fax);
    const MmsTask::Verdict m = MmsTask::judge(reply);
    const FaxTask::Verdict f = FaxTask::judge(reply);
    QCOMPARE(m.accepted, accepted);
    QCOMPARE(f.accepted, accepted);
    QCOMPARE(m.message, mms);
    QCOMPARE(f.message, fax);
  }

  void taskRows() {
    // A title and a file name longer than their declared widths are kept whole.
    const QString title = QString(40, u'题');
    const QString file = QStringLiteral("a-picture-with-a-long-name.gif");
    QVERIFY(MmsTask::insertTask(*db, {"demo", "20001", 2, "13800000001,13800000002", title, "正文", file}).ok);
    QCOMPARE(
        db->exec(QStringLiteral("SELECT uid, snum, mobcount, mobno, title, coutent, mmsfiles, tag FROM mms_list")).rows,
        (QList<QVariantList>{{"demo", "20001", 2, "13800000001,13800000002", title, "正文", file, "成功"}}));

    // The fax list is stored cut to 44 characters; names are stored trimmed.
    const QString list = QStringLiteral("02088889999,123,01066667777,02155556666,07551234567");
    // The list is 51 characters, past kStoredNumbersWidth, so only its first 44 are stored.
    QVERIFY(list.size() > FaxTask::kStoredNumbersWidth);
    QVERIFY(FaxTask::insertTask(*db, {"demo", "20002", 4, list, " 张三 ", " 报价 ", " 报价单.pdf "}).ok);
    // tmoney is stored as 0, and both channels' rows get tag 成功.
    QCOMPARE(db->exec(QStringLiteral("SELECT snum, fcount, tmoney, faxno, linkman, subject, faxfile, tag FROM Faxlist"))
                 .rows,
             (QList<QVariantList>{{"20002", 4, 0, list.left(44), "张三", "报价", "报价单.pdf", "成功"}}));
  }

  void numberFileName() {
    // The name is a fixed prefix, the date with dashes, and the time as HHmmss ending .TXT;
    // 9:05:07 becomes 090507.
    QCOMPARE(FaxTask::numberFileName(QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7))),
             QStringLiteral("待发传真号码2026-12-16 090507.TXT"));
  }
};

QTEST_GUILESS_MAIN(TstMmsFaxRules)
#include "tst_mmsfax_rules.moc"
