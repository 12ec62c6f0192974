/*
 * Implements the statistics pane and a table model that feeds its five figure grids. A read starts
 * from btstatClick() (from the button, a non-spontaneous show, a scope change while visible, or
 * teamStateChanged()). It captures the chosen period, grouping, account, price and scope, then
 * computes a Report on a worker thread through offThread(). Only the answer of the latest request
 * reaches apply(), which either clears everything and shows why, or fills the summary line, both
 * charts and the grids from report_. btexcelClick() exports the kept report_ on a worker in the
 * same way. busy() stays true while any worker is still running.
 */
#include "shell/StatsPane.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QShowEvent>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

#include "account/Session.h"
#include "account/StatisticsExport.h"
#include "data/Database.h"
#include "data/TeamLink.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "settings/FileFolders.h"
#include "widgets/Background.h"
#include "widgets/Navigator.h"
#include "widgets/StatChart.h"
#include "widgets/WindowContext.h"

using namespace Statistics;

namespace {

// Series colours shared by the charts; the desk chart in team scope reuses the success, replies
// and opt-outs colours for its three series.
const QColor kSuccessColor(76, 175, 80);
const QColor kFailedColor(229, 57, 53);
const QColor kUnknownColor(255, 160, 0);
const QColor kOptedOutColor(158, 158, 158);
const QColor kCostColor(21, 101, 192);
const QColor kRepliesColor(30, 136, 229);
const QColor kOptOutsColor(142, 36, 170);

// Runs `work` on a worker of its own and hands its result to the UI thread, where `done`
// runs unless `owner` is gone by then (the worker never touches `owner` itself).
template <typename Result>
void offThread(QObject* owner, std::function<Result()> work, std::function<void(const Result&)> done) {
  // The QPointer becomes null once `owner` is destroyed, so `done` is skipped for a pane that is
  // gone; it is read only on the UI thread.
  QPointer<QObject> guard(owner);
  QThread* t = QThread::create([work = std::move(work), done = std::move(done), guard] {
    const Result r = work();
    // Posting to the application object makes `done` run on the UI thread's event loop rather than
    // on this worker; `r` is captured by value, so the result outlives the worker.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, done, r] {
          if (guard) done(r);
        },
        Qt::QueuedConnection);
  });
  // The thread object deletes itself after its run ends, so callers keep no handle to it.
  QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
  t->start();
}

}  // namespace

// One figure table for a grid: cells asked for only when the grid draws them.
class StatsTableModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  // A full reset: views drop their cached rows and columns and ask for every cell again.
  void setTable(const Table& t) {
    beginResetModel();
    table_ = t;
    endResetModel();
  }
  const Table& table() const { return table_; }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(table_.rows.size()); }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : int(table_.headers.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // Rows may be shorter than the header list; a missing cell shows as empty instead of indexing
    // past the row.
    if (!index.isValid() || index.row() >= table_.rows.size()) return {};
    const QList<Cell>& row = table_.rows[index.row()];
    if (index.column() >= row.size()) return {};
    const Cell& cell = row[index.column()];
    switch (role) {
      case Qt::DisplayRole:
        return cell.text;
      case Qt::TextAlignmentRole:
        // A figure the scope does not hold stands where the figure would.
        return cell.numeric || cell.text == kNotAvailable ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
      case Qt::ForegroundRole:
        return cell.text == kNotAvailable ? QVariant(QColor(140, 140, 140)) : QVariant();
      case Qt::FontRole:
        // Rows from groupRows onwards (the totals rows after the per-group rows) are bold; the
        // column widths in showTables() measure the last row with this same bold font.
        if (index.row() >= table_.groupRows) {
          QFont bold = Skin::font(12, true);
          return bold;
        }
        return {};
      default:
        return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    // value() gives an empty string for a section beyond the headers.
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return table_.headers.value(section);
    return QAbstractTableModel::headerData(section, o, role);
  }

 private:
  Table table_;
};

StatsPane::StatsPane(WindowContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("StatsPane"), QStringLiteral("统计"), parent), ctx_(ctx) {
  setStyleSheet(Skin::paneStyle());
  auto* root = new QVBoxLayout(this);
  // The top margin leaves room for the pane heading drawn by SkinPane.
  root->setContentsMargins(8, kHeadingHeight + 4, 8, 8);
  root->setSpacing(6);

  auto* bar = new QHBoxLayout;
  bar->setSpacing(6);
  scopeLabel = new QLabel(QStringLiteral("范围："), this);
  bar->addWidget(scopeLabel);
  scope = new QComboBox(this);
  scope->setObjectName(QStringLiteral("scope"));
  scope->addItems(scopeCaptions());
  bar->addWidget(scope);
  bar->addSpacing(8);
  bar->addWidget(new QLabel(QStringLiteral("时段："), this));
  period = new QComboBox(this);
  period->setObjectName(QStringLiteral("period"));
  period->addItems(periodCaptions());
  // The period combo's index is used directly as a PeriodKind, so its captions must stay in that
  // enum's order.
  period->setCurrentIndex(int(PeriodKind::ThisMonth));
  bar->addWidget(period);
  const QDate today = Clock::instance().today();
  sdate = new QDateEdit(today.addDays(-30), this);
  sdate->setObjectName(QStringLiteral("sdate"));
  edate = new QDateEdit(today, this);
  edate->setObjectName(QStringLiteral("edate"));
  for (QDateEdit* d : {sdate, edate}) {
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The date boxes stay disabled unless the period is custom; periodChange() switches them on
    // and off.
    d->setEnabled(false);
  }
  bar->addWidget(sdate);
  bar->addWidget(new QLabel(QStringLiteral("至"), this));
  bar->addWidget(edate);
  bar->addSpacing(8);
  bar->addWidget(new QLabel(QStringLiteral("分组："), this));
  grouping = new QComboBox(this);
  grouping->setObjectName(QStringLiteral("grouping"));
  grouping->addItems(groupingCaptions());
  bar->addWidget(grouping);
  btstat = new QPushButton(QStringLiteral("统计"), this);
  btstat->setObjectName(QStringLiteral("btstat"));
  btstat->setProperty("accent", true);
  btstat->setCursor(Qt::PointingHandCursor);
  bar->addWidget(btstat);
  btexcel = Skin::toolButton(this, QStringLiteral("btexcel"), QStringLiteral("导出Excel"));
  bar->addWidget(btexcel);
  status = new QLabel(this);
  status->setObjectName(QStringLiteral("status"));
  bar->addWidget(status, 1);
  root->addLayout(bar);

  summary = new QLabel(this);
  summary->setObjectName(QStringLiteral("summary"));
  summary->setWordWrap(true);
  summary->setTextFormat(Qt::RichText);
  summary->setFont(Skin::font(12));
  root->addWidget(summary);

  tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("tabs"));
  auto* chartsPage = new QWidget(tabs);
  auto* charts = new QVBoxLayout(chartsPage);
  charts->setContentsMargins(4, 4, 4, 4);
  charts->setSpacing(6);
  smsChart = new StatChart(chartsPage);
  smsChart->setObjectName(QStringLiteral("smsChart"));
  backChart = new StatChart(chartsPage);
  backChart->setObjectName(QStringLiteral("backChart"));
  charts->addWidget(smsChart, 3);
  charts->addWidget(backChart, 2);
  tabs->addTab(chartsPage, QStringLiteral("图表"));
  // Grids are built in the order of the kSummaryTable…kDesksTable indexes, and models_ is filled
  // in parallel, so grids[i] always shows models_[i].
  for (const char* name : {"grid_summary", "grid_sms", "grid_tasks", "grid_replies", "grid_desks"}) {
    auto* g = new QTableView(tabs);
    g->setObjectName(QString::fromLatin1(name));
    auto* model = new StatsTableModel(g);
    g->setModel(model);
    models_ << model;
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->setVisible(false);
    g->verticalHeader()->setDefaultSectionSize(22);
    g->horizontalHeader()->setStretchLastSection(true);
    g->setAlternatingRowColors(true);
    grids << g;
  }
  tabs->addTab(grids[kSummaryTable], QStringLiteral("汇总"));
  tabs->addTab(grids[kSmsTable], QStringLiteral("短信"));
  tabs->addTab(grids[kTasksTable], QStringLiteral("彩信语音传真"));
  tabs->addTab(grids[kRepliesTable], QStringLiteral("回复退订"));
  tabs->addTab(grids[kDesksTable], QStringLiteral("发送台"));
  // The desk tab stays hidden until a team-scope report arrives in apply().
  tabs->setTabVisible(tabs->indexOf(grids[kDesksTable]), false);
  root->addWidget(tabs, 1);

  connect(period, &QComboBox::currentIndexChanged, this, &StatsPane::periodChange);
  connect(btstat, &QPushButton::clicked, this, &StatsPane::btstatClick);
  connect(btexcel, &QPushButton::clicked, this, &StatsPane::btexcelClick);
  connect(smsChart, &StatChart::categoryClicked, this, &StatsPane::chartClick);
  // The back chart's columns are buckets only in local scope, so only then is a click passed to
  // chartClick().
  connect(backChart, &StatChart::categoryClicked, this, [this](int category) {
    // In team scope its columns are desks, not days.
    if (report_.scope == Scope::Local) chartClick(category);
  });
  connect(scope, &QComboBox::currentIndexChanged, this, [this] {
    // A scope change reads again only while the pane is visible; a hidden pane reads on its next
    // show instead.
    if (isVisible()) btstatClick();
  });
  // Export stays off until a successful report is shown.
  btexcel->setEnabled(false);
  // Sets the initial visibility of the scope controls from the team link of the logged-in account.
  teamStateChanged();
}

Scope StatsPane::chosenScope() const {
  // A hidden scope combo means no team mode, so the scope is always Local then; qMax maps an empty
  // combo's -1 to 0.
  return !scope->isHidden() ? Scope(qMax(0, scope->currentIndex())) : Scope::Local;
}

void StatsPane::teamStateChanged() {
  const QString account = ctx_.session.account();
  bool team = false, available = false;
  // `team` becomes true only when TeamLink::with runs the callback, that is when the account has a
  // team link at all.
  TeamLink::with(Database::conn1(), account, [&](TeamLink& link) {
    team = true;
    available = link.isAvailable();
  });
  scopeLabel->setVisible(team);
  scope->setVisible(team);
  // Leaving team mode forces the combo back to Local; that index change runs the scope handler
  // connected in the constructor.
  if (!team && scope->currentIndex() != int(Scope::Local)) {
    scope->setCurrentIndex(int(Scope::Local));  // reads again when shown
    return;
  }
  // Team figures that could not be read come once the server is back.
  if (team && available && isVisible() && chosenScope() == Scope::Team && !report_.ok && !busy()) btstatClick();
}

void StatsPane::showEvent(QShowEvent* event) {
  SkinPane::showEvent(event);
  // Every showing reads the figures again: sends and replies may have come meanwhile.
  if (!event->spontaneous()) btstatClick();
}

void StatsPane::periodChange(int index) {
  const bool custom = PeriodKind(index) == PeriodKind::Custom;
  sdate->setEnabled(custom);
  edate->setEnabled(custom);
  if (!custom) {
    // For a fixed period the date boxes show its computed range, e.g. this month's first day to
    // today's date as periodOf returns it.
    const Period p = periodOf(PeriodKind(index), Clock::instance().today());
    sdate->setDate(p.from);
    edate->setDate(p.to);
  }
}

void StatsPane::btstatClick() {
  const PeriodKind kind = PeriodKind(qMax(0, period->currentIndex()));
  // The range is recomputed from today on every read, so a fixed period such as 今天 follows the
  // date even when the pane has stayed open across midnight.
  const Period p = periodOf(kind, Clock::instance().today(), sdate->date(), edate->date());
  if (kind != PeriodKind::Custom) {
    sdate->setDate(p.from);
    edate->setDate(p.to);
  }
  const Grouping by = Grouping(qMax(0, grouping->currentIndex()));
  const QString account = ctx_.session.account();
  const QString price = ctx_.session.dj;
  const Scope where = chosenScope();
  // asked_ numbers the requests so that a late answer can be recognised; pending_ counts the
  // workers still running for busy().
  const quint64 ask = ++asked_;
  ++pending_;
  // Shared so the busy state stays in force until the answer's handler runs; it disables the stat
  // and export buttons and the scope combo while the read runs.
  auto guard = std::make_shared<BusyGuard>(BusySign{{btstat, btexcel, scope}, status, QStringLiteral("正在统计…")});
  offThread<Report>(
      this,
      [=] {
        if (where == Scope::Local) return compute(Database::conn1(), account, kind, p, by, previousOf(kind, p), price);
        Report r;
        r.scope = Scope::Team;
        // This error stands if TeamLink::with never runs the callback, that is when the account
        // has no team link.
        r.error = QStringLiteral("团队模式未开启");
        TeamLink::with(Database::conn1(), account, [&](TeamLink& link) {
          QString error;
          const bool read = link.use(
              [&](TeamStore& store, QString* e) {
                // The store's error is handed back through `e`, so a failed compute makes use()
                // return false with that error.
                r = compute(store, kind, p, by, previousOf(kind, p), price);
                *e = r.error;
                return r.ok;
              },
              &error);
          if (!read) {
            r.ok = false;
            // When the link is no longer available the error is reworded as "unreachable"; apply()
            // recognises that wording and teamStateChanged() re-reads once the server is back.
            r.error = link.isAvailable() ? error : TeamLink::unreachableText(error);
          }
        });
        return r;
      },
      [this, ask, guard](const Report& r) {
        // Every answer, including a stale one, decrements the count and releases its busy sign;
        // only the answer of the latest request is applied.
        --pending_;
        guard->release();
        if (ask != asked_) return;  // a later request is on its way
        apply(r);
      });
}

void StatsPane::apply(const Report& r) {
  report_ = r;
  btexcel->setEnabled(r.ok);
  // The desk tab is shown for team reports only, and hidden again for local ones.
  tabs->setTabVisible(tabs->indexOf(grids[kDesksTable]), r.scope == Scope::Team);
  if (!r.ok) {
    // Figures of the other scope, or of before, would pass for these: nothing is shown.
    clearFigures();
    // Only the unreachable-server error gets the note that statistics will be re-read
    // automatically, which matches the retry in teamStateChanged().
    const QString text = r.scope == Scope::Team && r.error.startsWith(QStringLiteral("无法连接团队数据库"))
                             ? r.error + QStringLiteral("（服务器恢复后自动重新统计）")
                             : QStringLiteral("统计失败：") + r.error;
    summary->setText(QStringLiteral("<span style='color:#c00'>%1</span>").arg(text.toHtmlEscaped()));
    Q_EMIT shown();
    return;
  }
  showSummary();
  showCharts();
  showTables();
  Q_EMIT shown();
}

void StatsPane::clearFigures() {
  for (StatsTableModel* m : models_) m->setTable(Table{});
  for (StatChart* c : {smsChart, backChart}) {
    // Empty labels and series with no line and no tips leave both charts blank.
    c->setData({}, {}, true);
    c->setLine({});
    c->setTips({});
  }
}

void StatsPane::showSummary() {
  const Figures& a = report_.total;
  const Figures& b = report_.previousTotal;
  const QString vs = comparisonWord(report_.kind);
  auto item = [&](const QString& name, const QString& now, qint64 x, qint64 y) {
    // The sign that changeText puts in front of the change chooses its colour: green for a rise,
    // red for a fall, grey otherwise.
    const QString change = changeText(x, y);
    const QString color = change.startsWith(u'+')   ? QStringLiteral("#2e7d32")
                          : change.startsWith(u'-') ? QStringLiteral("#c62828")
                                                    : QStringLiteral("#555");
    return QStringLiteral("%1 <b>%2</b> <span style='color:%3'>%4 %5</span>").arg(name, now, color, vs, change);
  };
  const QString sep = QStringLiteral(" &nbsp;|&nbsp; ");
  const bool team = report_.scope == Scope::Team;
  // Team figures hold no replies, so the replies item shows the not-available mark with no
  // comparison.
  const QString replies = team ? QStringLiteral("回复 <b>%1</b>").arg(kNotAvailable)
                               : item(QStringLiteral("回复"), QString::number(a.replies), a.replies, b.replies);
  QString text =
      (team ? QStringLiteral("<b>团队（%1 个发送台）</b>%2").arg(report_.desks.size()).arg(sep) : QString()) +
      item(QStringLiteral("短信"), QStringLiteral("%1 条").arg(a.sms.messages), a.sms.messages, b.sms.messages) + sep +
      item(QStringLiteral("号码"), QString::number(a.sms.numbers), a.sms.numbers, b.sms.numbers) + sep +
      item(QStringLiteral("费用"), moneyText(a.cost()) + QStringLiteral(" 元"), a.cost(), b.cost()) + sep + replies +
      sep + item(QStringLiteral("退订"), QString::number(a.optOuts), a.optOuts, b.optOuts);
  // In team scope a grey note about the gaps in the team figures goes on a second line.
  if (team) text += QStringLiteral("<br><span style='color:#777'>%1</span>").arg(teamGapsNote().toHtmlEscaped());
  summary->setText(text);
}

void StatsPane::showCharts() {
  QStringList labels, smsTips, backTips;
  QList<double> success, failed, unknown, optedOut, cost, replies, optOuts;
  for (const Bucket& b : report_.buckets) {
    const Figures& f = b.figures;
    labels << b.label;
    success << double(f.sms.success);
    failed << double(f.sms.failed);
    unknown << double(f.sms.unknown);
    optedOut << double(f.sms.optedOut);
    // Dividing by 1e6 turns the stored cost into the yuan shown on the "费用(元)" line, e.g.
    // 2,500,000 becomes 2.5.
    cost << double(f.cost()) / 1e6;
    replies << double(f.replies);
    optOuts << double(f.optOuts);
    // A single-day bucket is labelled with one date; a longer one as "from 至 to".
    const QString days = b.days.from == b.days.to
                             ? b.days.from.toString(QStringLiteral("yyyy-MM-dd"))
                             : b.days.from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 至 ") +
                                   b.days.to.toString(QStringLiteral("yyyy-MM-dd"));
    smsTips << QStringLiteral(
                   "%1\n短信号码 %2，条数 %3\n成功 %4  失败 %5  未知 %6  退订排除 %7\n"
                   "彩信 %8  语音 %9  传真 %10 个号码\n费用 %11 元\n点击查看当天发送记录")
                   .arg(days)
                   .arg(f.sms.numbers)
                   .arg(f.sms.messages)
                   .arg(f.sms.success)
                   .arg(f.sms.failed)
                   .arg(f.sms.unknown)
                   .arg(f.sms.optedOut)
                   .arg(f.mms.numbers)
                   .arg(f.voice.numbers)
                   .arg(f.fax.numbers)
                   .arg(moneyText(f.cost()));
    backTips << QStringLiteral("%1\n收到回复 %2\n新增退订 %3").arg(days).arg(f.replies).arg(f.optOuts);
  }
  // Week and month buckets span several days, so the click hint names "these days" instead of
  // "that day".
  if (report_.grouping != Grouping::Day)
    for (QString& t : smsTips)
      t.replace(QStringLiteral("点击查看当天发送记录"), QStringLiteral("点击查看这些天的发送记录"));
  const bool team = report_.scope == Scope::Team;
  // Because this runs after the grouping rewording, either click hint is removed here; the
  // opted-out part is dropped only when it reads 0.
  if (team)
    for (QString& t : smsTips)
      t.replace(QStringLiteral("  退订排除 0"), QString())
          .replace(QStringLiteral("\n点击查看当天发送记录"), QString())
          .replace(QStringLiteral("\n点击查看这些天的发送记录"), QString());
  smsChart->setTitle(team ? QStringLiteral("团队短信号码（按结果）与费用")
                          : QStringLiteral("短信号码（按结果）与费用"));
  QList<StatChart::Series> outcomes = {{QStringLiteral("成功"), kSuccessColor, success},
                                       {QStringLiteral("失败"), kFailedColor, failed},
                                       {QStringLiteral("未知"), kUnknownColor, unknown}};
  // The opted-out series is drawn in local scope only.
  if (!team) outcomes << StatChart::Series{QStringLiteral("退订排除"), kOptedOutColor, optedOut};
  smsChart->setData(labels, outcomes, true);
  smsChart->setLine({QStringLiteral("费用(元)"), kCostColor, cost});
  smsChart->setTips(smsTips);
  backChart->setTitle(QStringLiteral("回复与退订"));
  backChart->setData(
      labels,
      {{QStringLiteral("收到回复"), kRepliesColor, replies}, {QStringLiteral("新增退订"), kOptOutsColor, optOuts}},
      false);
  backChart->setTips(backTips);
  if (!team) {
    // In local scope the back chart has no line, which clears a cost line left over from an
    // earlier team report.
    backChart->setLine({});
    return;
  }
  // The office: what each desk sent, and its cost.
  QStringList desks, deskTips;
  QList<double> numbers, messages, taskNumbers, deskCost;
  for (const DeskFigures& d : report_.desks) {
    // A desk with an empty name gets a placeholder label, which its tip also uses via
    // desks.last().
    desks << (d.desk.isEmpty() ? QStringLiteral("（未命名）") : d.desk);
    numbers << double(d.smsNumbers);
    messages << double(d.smsMessages);
    taskNumbers << double(d.taskNumbers);
    deskCost << double(d.cost) / 1e6;
    deskTips << QStringLiteral("%1\n短信号码 %2，条数 %3\n彩信语音传真 %4 个任务，%5 个号码\n费用 %6 元")
                    .arg(desks.last())
                    .arg(d.smsNumbers)
                    .arg(d.smsMessages)
                    .arg(d.tasks)
                    .arg(d.taskNumbers)
                    .arg(moneyText(d.cost));
  }
  backChart->setTitle(QStringLiteral("各发送台"));
  backChart->setData(desks,
                     {{QStringLiteral("短信号码"), kSuccessColor, numbers},
                      {QStringLiteral("短信条数"), kRepliesColor, messages},
                      {QStringLiteral("任务号码"), kOptOutsColor, taskNumbers}},
                     false);
  backChart->setLine({QStringLiteral("费用(元)"), kCostColor, deskCost});
  backChart->setTips(deskTips);
}

void StatsPane::showTables() {
  // tables() yields the tables in grid order; the loop stops at the shorter of the two lists.
  const QList<Table> ts = tables(report_);
  for (int i = 0; i < ts.size() && i < grids.size(); ++i) {
    models_[i]->setTable(ts[i]);
    // Widths from the headers and the last row (the totals, the widest figures), not
    // from every row of a long period.
    const QFontMetrics fm(grids[i]->font());
    const QFontMetrics bold(Skin::font(12, true));
    for (int c = 0; c < ts[i].headers.size(); ++c) {
      int w = fm.horizontalAdvance(ts[i].headers[c]);
      if (!ts[i].rows.isEmpty()) {
        w = qMax(w, bold.horizontalAdvance(ts[i].rows.last().value(c).text));
        // The first row is also measured, in the regular font, so a wide group label in it is not
        // cut off.
        w = qMax(w, fm.horizontalAdvance(ts[i].rows.first().value(c).text));
      }
      // 20 pixels of padding go beyond the widest text measured.
      grids[i]->setColumnWidth(c, w + 20);
    }
  }
}

void StatsPane::chartClick(int category) {
  // Categories are bucket indexes; an index out of range, such as from a desk column, is ignored.
  if (category < 0 || category >= report_.buckets.size()) return;
  const Period days = report_.buckets[category].days;
  ctx_.navigator.showSentLogDays(days.from, days.to);
}

void StatsPane::btexcelClick() {
  if (!report_.ok) return;
  const QString path =
      FileFolders::saveFile(this, FileKind::RecordsSheet, QStringLiteral("导出Excel"), QStringLiteral("统计"),
                            QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
  if (path.isEmpty()) return;
  // The report is copied so that a read finishing during the export cannot change what gets
  // written.
  const Report r = report_;
  ++pending_;
  // The scope combo stays enabled during an export; only the stat and export buttons are disabled.
  auto guard = std::make_shared<BusyGuard>(BusySign{{btstat, btexcel}, status, QStringLiteral("正在导出…")});
  using Outcome = std::pair<bool, QString>;
  offThread<Outcome>(
      this,
      [r, path] {
        QString error;
        const bool ok = StatisticsExport::write(r, path, &error);
        return Outcome{ok, error};
      },
      [this, guard](const Outcome& o) {
        --pending_;
        guard->release();
        if (o.first)
          Dialogs::instance().message(this, QStringLiteral("数据导出成功!"), QStringLiteral("导出信息"),
                                      Dialogs::Icon::Information);
        else
          Dialogs::instance().message(this, QStringLiteral("导出失败：") + o.second, QStringLiteral("导出信息"),
                                      Dialogs::Icon::Warning);
        // Emitted after the user has been told the result, whether the export succeeded or failed.
        Q_EMIT exported(o.first);
      });
}
