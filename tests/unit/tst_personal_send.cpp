// Personal messages: the rules of the fields (a field no column has is refused, an empty
// field stops, is sent empty or skips its row, each row counted by its own length at the
// 70/67 limits), the grouping by final text, and the send of the groups against the
// stand-in gateway: one post per text and batch of 5000, each log row with its own text,
// the opt-out list and repeats applied, and the journal holding each batch's text.
#include <QtTest>

#include "data/Database.h"
#include "data/DatabaseMaintenance.h"
#include "data/OptOutList.h"
#include "platform/Gbk.h"
#include "sms/PersonalCompose.h"
#include "sms/SendEngine.h"
#include "sms/SendJournal.h"
#include "support/FakeClock.h"
#include "support/StandinFixture.h"
#include "support/TempInstall.h"

// Lets the enum be held in a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(EmptyFieldChoice)

namespace {

// Returns the still percent-encoded value of the first "name=" pair in a form body, e.g.
// "to=1%2C2&content=x" with "to" gives "1%2C2"; an absent field gives an empty array.
QByteArray formField(const QByteArray& body, const QByteArray& name) {
  for (const QByteArray& part : body.split('&'))
    if (part.startsWith(name + '=')) return part.mid(name.size() + 1);
  return {};
}

// "number list -> text" of each gateway post, in order.
struct Post {
  QString to, text;
  // Needed so QCOMPARE can compare whole lists of posts.
  bool operator==(const Post& o) const { return to == o.to && text == o.text; }
};

// Row numbers start at 2 and follow the list order, so the third recipient carries 4, the row that
// the refusal text names; the number is the first cell, or empty if there is none.
std::vector<PersonalRecipient> recipients(const QList<QStringList>& rows) {
  std::vector<PersonalRecipient> out;
  qint64 r = 2;
  for (const QStringList& cells : rows) out.push_back(PersonalRecipient{r++, cells.value(0), cells});
  return out;
}

}  // namespace

class TstPersonalSend : public QObject {
  Q_OBJECT
  StandinFixture standin_;
  std::unique_ptr<TempInstall> install_;
  std::unique_ptr<FakeClock> clock_;

  // Keeps only gateway posts, in the order the service recorded them; "to" is read as Latin-1 and
  // "content" as GBK after percent-decoding.
  QList<Post> posts() {
    QList<Post> out;
    for (const RecordedRequest& r : standin_.requests())
      if (r.path.compare(QStringLiteral("/sys_port/gateway/index.asp"), Qt::CaseInsensitive) == 0)
        out << Post{QString::fromLatin1(QByteArray::fromPercentEncoding(formField(r.body, "to"))),
                    Gbk::decode(QByteArray::fromPercentEncoding(formField(r.body, "content")))};
    return out;
  }

  SendTaskInput input(std::vector<TextGroup> groups) const {
    SendTaskInput in;
    in.account = QStringLiteral("alice");
    in.password = QStringLiteral("secret1");
    // A balance this large keeps cost from limiting any send in these tests.
    in.balance = QStringLiteral("1000000.00");
    in.price = QStringLiteral(".08");
    in.groups = std::move(groups);
    in.onceEach = true;
    return in;
  }

 private Q_SLOTS:
  void initTestCase() { QVERIFY(standin_.start()); }
  void init() {
    // The account is created with 70 characters per message, the same limit passed to
    // PlanPersonal, and the recorded requests are cleared so posts() sees only this slot's
    // traffic.
    QVERIFY(standin_.createAccount(
        {{"uid", "alice"}, {"pwd", "secret1"}, {"balance", 1000000}, {"sms_price", 0.08}, {"chars_per_sms", 70}}));
    standin_.clearRequests();
    install_ = std::make_unique<TempInstall>(QMap<QString, QString>{{"ServiceBaseUrl", standin_.baseUrl()}});
    DbMaintenance::openAtStartup();
    clock_ = std::make_unique<FakeClock>();
  }
  void cleanup() {
    // The shared connection is closed before the clock and the temporary install it belongs to are
    // released.
    Database::conn1().close();
    clock_.reset();
    install_.reset();
  }

  void fieldRules_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<EmptyFieldChoice>("choice");
    QTest::addColumn<QStringList>("unknown");
    QTest::addColumn<QStringList>("finals");  // "text|characters|messages" of each row, "-" for skipped
    QTest::addColumn<bool>("sendable");
    // The third row's empty name under Stop makes the plan unsendable; "尊敬的张三，订单A1已发货" counts
    // 3+2+1+2+2+3 = 13 characters.
    QTest::newRow("fields filled") << "尊敬的{姓名}，订单{单号}已发货" << EmptyFieldChoice::Stop << QStringList()
                                   << QStringList{"尊敬的张三，订单A1已发货|13|1", "尊敬的李四，订单B22已发货|14|1",
                                                  "尊敬的，订单C3已发货|11|1"}
                                   << false;
    // An unknown field stays in the text as written and is counted, so "张三您好，{积分}分" is 10
    // characters.
    QTest::newRow("unknown field refused")
        << "{姓名}您好，{积分}分" << EmptyFieldChoice::SendEmpty << QStringList{"积分"}
        << QStringList{"张三您好，{积分}分|10|1", "李四您好，{积分}分|10|1", "您好，{积分}分|8|1"} << false;
    QTest::newRow("empty field sent empty") << "{姓名}：{单号}" << EmptyFieldChoice::SendEmpty << QStringList()
                                            << QStringList{"张三：A1|5|1", "李四：B22|6|1", "：C3|3|1"} << true;
    QTest::newRow("empty field skips its row") << "{姓名}：{单号}" << EmptyFieldChoice::Skip << QStringList()
                                               << QStringList{"张三：A1|5|1", "李四：B22|6|1", "-"} << true;
    // "{90" has no closing brace, so it stays text: "张三 得分 {90" counts 2+1+2+1+3 = 9.
    QTest::newRow("brace without its pair is text")
        << "{姓名} 得分 {90" << EmptyFieldChoice::Stop << QStringList()
        << QStringList{"张三 得分 {90|9|1", "李四 得分 {90|9|1", "得分 {90|6|1"} << false;
    // At a limit of 70: 70 characters are one message, 71 are two parts of 67, 134 two, 135 three.
    const QString x64 = QString(64, u'x');
    QTest::newRow("70 characters, one message")
        << x64 + QStringLiteral("{单号}{单号}") << EmptyFieldChoice::Stop << QStringList()
        << QStringList{x64 + "A1A1|68|1", x64 + "B22B22|70|1", x64 + "C3C3|68|1"} << true;
    const QString x68 = QString(68, u'x');
    QTest::newRow("71 characters, two of 67")
        << x68 + QStringLiteral("{单号}") << EmptyFieldChoice::Stop << QStringList()
        << QStringList{x68 + "A1|70|1", x68 + "B22|71|2", x68 + "C3|70|1"} << true;
    const QString x132 = QString(132, u'x');
    QTest::newRow("134 and 135 characters")
        << x132 + QStringLiteral("{单号}") << EmptyFieldChoice::Stop << QStringList()
        << QStringList{x132 + "A1|134|2", x132 + "B22|135|3", x132 + "C3|134|2"} << true;
  }

  void fieldRules() {
    QFETCH(QString, text);
    QFETCH(EmptyFieldChoice, choice);
    QFETCH(QStringList, unknown);
    QFETCH(QStringList, finals);
    QFETCH(bool, sendable);
    const QStringList columns{"号码", "姓名", "单号"};
    // The third row has no name.
    const auto rows =
        recipients({{"13800000001", "张三", "A1"}, {"13800000002", "李四", "B22"}, {"13800000003", "", "C3"}});
    const PersonalPlan plan = PlanPersonal(text, columns, rows, 70, choice);
    QCOMPARE(plan.unknown, unknown);
    QStringList got;
    qint64 segments = 0;
    for (const PersonalMessage& m : plan.messages) {
      got << (m.skipped ? QStringLiteral("-")
                        : QStringLiteral("%1|%2|%3").arg(m.text).arg(m.characters).arg(m.segments));
      if (!m.skipped) segments += m.segments;
    }
    QCOMPARE(got, finals);
    // The plan's total must equal the sum over rows that are not skipped.
    QCOMPARE(plan.totalSegments, segments);
    QString why;
    QCOMPARE(plan.sendableAs(choice, &why), sendable);
    // The reason is empty exactly when the plan can be sent.
    QCOMPARE(why.isEmpty(), sendable);
    if (!unknown.isEmpty()) QVERIFY(why.contains(QStringLiteral("{积分}")));
    if (!sendable && unknown.isEmpty()) QVERIFY(why.contains(QStringLiteral("第 4 行")));  // the row of the sheet
  }

  void grouping() {
    const auto rows =
        recipients({{"13800000001", "A"}, {"13800000002", "B"}, {"13800000003", "A"}, {"13800000004", ""}});
    // Under Skip the fourth row, whose level is empty, is left out, so only the A and B texts form
    // groups.
    const PersonalPlan plan =
        PlanPersonal(QStringLiteral("等级{级别}"), {"号码", "级别"}, rows, 70, EmptyFieldChoice::Skip);
    const std::vector<TextGroup> groups = GroupByText(plan.messages);
    QCOMPARE(int(groups.size()), 2);
    QCOMPARE(groups[0].text, QStringLiteral("等级A"));
    // Rows with the same final text share one group, here in the order the text first appears.
    QCOMPARE(groups[0].numbers, (QStringList{"13800000001", "13800000003"}));
    QCOMPARE(groups[1].numbers, QStringList{"13800000002"});
  }

  // The same text for everyone is one post; 5001 recipients of one text are two posts.
  void postsPerGroup_data() {
    QTest::addColumn<int>("sameText");
    QTest::addColumn<int>("ownTexts");
    QTest::addColumn<QList<int>>("postSizes");
    QTest::newRow("one text, three numbers") << 3 << 0 << QList<int>{3};
    QTest::newRow("one text, 5001 numbers") << 5001 << 0 << QList<int>{5000, 1};
    QTest::newRow("three texts of their own") << 0 << 3 << QList<int>{1, 1, 1};
    QTest::newRow("shared and own") << 2 << 2 << QList<int>{2, 1, 1};
  }

  void postsPerGroup() {
    QFETCH(int, sameText);
    QFETCH(int, ownTexts);
    QFETCH(QList<int>, postSizes);
    std::vector<PersonalRecipient> rows;
    // Every sameText row gets the text "您好会员", and each ownTexts row gets its own "您好客户i", so they
    // form one shared group and one group per row.
    for (int i = 0; i < sameText; ++i)
      rows.push_back({i + 2, QString::number(13800000000LL + i), {QString::number(13800000000LL + i), "会员"}});
    for (int i = 0; i < ownTexts; ++i)
      rows.push_back({i + 2,
                      QString::number(13900000000LL + i),
                      {QString::number(13900000000LL + i), "客户" + QString::number(i)}});
    const PersonalPlan plan =
        PlanPersonal(QStringLiteral("您好{称呼}"), {"号码", "称呼"}, rows, 70, EmptyFieldChoice::Stop);
    // Each text here fits in one message, so the billed count must grow by exactly one per
    // recipient.
    const int billedBefore = standin_.account("alice").value("sms_count").toInt();
    SendsmsThread task(input(GroupByText(plan.messages)));
    QCOMPARE(task.execute(), SendsmsThread::Outcome::Completed);
    const QList<Post> sent = posts();
    QList<int> sizes;
    // A post's recipient count is its comma count plus one.
    for (const Post& p : sent) sizes << int(p.to.count(u',')) + 1;
    QCOMPARE(sizes, postSizes);
    // Each post carries its group's text; each log row holds the text of its post.
    const auto logged = Database::conn1().exec(QStringLiteral("SELECT mobno, msg FROM send ORDER BY sid")).rows;
    QCOMPARE(logged.size(), sent.size());
    for (int i = 0; i < sent.size(); ++i) {
      QVERIFY(sent[i].text.startsWith(QStringLiteral("您好")));
      QCOMPARE(logged[i].value(0).toString(), sent[i].to);
      QCOMPARE(logged[i].value(1).toString(), sent[i].text);
    }
    QCOMPARE(standin_.account("alice").value("sms_count").toInt() - billedBefore, sameText + ownTexts);
  }

  // Numbers on the opt-out list are left out of their group; a number in two groups gets
  // the first group's text only (sent once), the second group is not posted at all.
  void optOutAndRepeats() {
    QCOMPARE(OptOutList::add(Database::conn1(), QStringLiteral("alice"), {"13800000002"}), 1);
    std::vector<TextGroup> groups{
        {"甲", {"13800000001", "13800000002"}, 1}, {"乙", {"13800000001"}, 1}, {"丙", {"13800000003"}, 1}};
    const SendsmsThread::GroupPreparation prep =
        SendsmsThread::prepareGroups(Database::conn1(), QStringLiteral("alice"), groups);
    // 13800000002 is excluded as listed, 13800000001 in the second group counts as a repeat, and 2
    // recipients remain, so the emptied second group gets no post.
    QCOMPARE(prep.excluded, 1);
    QCOMPARE(prep.repeats, 1);
    QCOMPARE(prep.recipients, 2);
    SendsmsThread task(input(groups));
    QCOMPARE(task.execute(), SendsmsThread::Outcome::Completed);
    QCOMPARE(posts(), (QList<Post>{{"13800000001", "甲"}, {"13800000003", "丙"}}));
  }

  // Stopped after the first post: the journal keeps the rest with their own texts.
  void journalKeepsEachText() {
    std::vector<TextGroup> groups{{"一", {"13800000001"}, 1}, {"二二", {"13800000002"}, 1}, {"三", {"13800000003"}, 1}};
    SendTaskInput in = input(groups);
    SendsmsThread task(in);
    // Stops from inside the progress signal once one recipient is done, so only the first group's
    // post goes out.
    connect(&task, &SendsmsThread::progress, this, [&task](int done, int, qint64, qint64) {
      if (done == 1) task.requestStop();
    });
    QCOMPARE(task.execute(), SendsmsThread::Outcome::Stopped);
    QCOMPARE(posts(), (QList<Post>{{"13800000001", "一"}}));
    const std::optional<JournalTask> left = SendJournal(Database::conn1()).unfinished(QStringLiteral("alice"));
    QVERIFY(left.has_value());
    QVERIFY(left->grouped());
    QStringList rest;
    // Each remaining batch must keep its own text beside its numbers.
    for (const JournalBatch& b : left->resendable()) rest << b.numbers + u'=' + b.text;
    QCOMPARE(rest, (QStringList{"13800000002=二二", "13800000003=三"}));
    // The two remaining texts are one message each, so together they make 2.
    QCOMPARE(left->messagesOf(left->resendable()), 2);
  }
};

QTEST_GUILESS_MAIN(TstPersonalSend)
#include "tst_personal_send.moc"
