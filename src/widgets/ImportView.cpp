/*
 * Lets the user choose how a sheet is read for import: header row, number column, encoding, and
 * for an address book the name, other-contact and memo columns. It previews a sample of the sheet
 * and walks the whole file on a worker thread to count and list rejected rows. setFile() reads a
 * sample through readSample(), which guesses the choices and redraws the preview through
 * showSample(). Each change of choice passes through choicesChanged() into analyse(). At most one
 * walk runs at a time: startWalk() owns worker_ and a per-walk cancel flag, and walkEnded() on the
 * UI thread ignores results of superseded walks by their number.
 */
#include "widgets/ImportView.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

#include "platform/Dialogs.h"

namespace {

// Rejected rows listed in the view; all of them go into the saved sheet.
constexpr int kListedRejects = 500;

// Spreadsheet letters from a zero-based index in bijective base 26. 0 gives A and 25 gives Z. 26
// gives AA: n=27 yields 'A', then n=1 yields 'A'. 701 gives ZZ.
QString columnLetter(int c) {
  QString out;
  for (int n = c + 1; n > 0; n = (n - 1) / 26) out.prepend(QChar(u'A' + (n - 1) % 26));
  return out;
}

QComboBox* combo(QWidget* parent, const QString& name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setMinimumWidth(110);
  return box;
}

}  // namespace

ImportView::ImportView(Kind kind, NumberRule rule, QWidget* parent) : QWidget(parent), kind_(kind), rule_(rule) {
  setObjectName(QStringLiteral("importView"));
  fileError = new QLabel(this);
  fileError->setObjectName(QStringLiteral("fileError"));
  fileError->setStyleSheet(QStringLiteral("color: rgb(200, 40, 0);"));
  fileError->setWordWrap(true);
  fileError->hide();

  headerBox = new QCheckBox(QStringLiteral("第一行是标题"), this);
  headerBox->setObjectName(QStringLiteral("headerBox"));
  numberColumnBox = combo(this, QStringLiteral("numberColumnBox"));
  encodingBox = combo(this, QStringLiteral("encodingBox"));
  encodingBox->addItem(QStringLiteral("自动"), int(TextEncoding::Auto));
  encodingBox->addItem(QStringLiteral("UTF-8"), int(TextEncoding::Utf8));
  encodingBox->addItem(QStringLiteral("GBK"), int(TextEncoding::Gbk));
  nameBox = combo(this, QStringLiteral("nameBox"));
  otherBox = combo(this, QStringLiteral("otherBox"));
  memoBox = combo(this, QStringLiteral("memoBox"));

  auto* choices = new QGridLayout;
  choices->setHorizontalSpacing(6);
  choices->setVerticalSpacing(4);
  auto* encodingLabel = new QLabel(QStringLiteral("文件编码"), this);
  encodingLabel->setObjectName(QStringLiteral("encodingLabel"));
  choices->addWidget(headerBox, 0, 0, 1, 2);
  choices->addWidget(new QLabel(QStringLiteral("号码列"), this), 0, 2);
  choices->addWidget(numberColumnBox, 0, 3);
  choices->addWidget(encodingLabel, 0, 4);
  choices->addWidget(encodingBox, 0, 5);
  mappingRow = new QWidget(this);
  mappingRow->setObjectName(QStringLiteral("mappingRow"));
  auto* mapping = new QHBoxLayout(mappingRow);
  mapping->setContentsMargins(0, 0, 0, 0);
  mapping->setSpacing(6);
  const struct {
    const char16_t* caption;
    QComboBox* box;
  } columns[] = {{u"姓名", nameBox}, {u"其它联系方式", otherBox}, {u"备注", memoBox}};
  for (const auto& c : columns) {
    c.box->setParent(mappingRow);
    mapping->addWidget(new QLabel(QString::fromUtf16(c.caption), mappingRow));
    mapping->addWidget(c.box);
  }
  mapping->addStretch(1);
  // Only the address book maps the extra columns; for other kinds the boxes are still filled but
  // hidden.
  mappingRow->setVisible(kind_ == Kind::AddressBook);
  choices->addWidget(mappingRow, 1, 0, 1, 7);
  choices->setColumnStretch(6, 1);
  // The encoding is a choice of text sheets only.
  encodingLabel->setVisible(false);
  encodingBox->setVisible(false);

  table = new QTableWidget(this);
  table->setObjectName(QStringLiteral("previewTable"));
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->verticalHeader()->setDefaultSectionSize(20);
  table->horizontalHeader()->setDefaultSectionSize(96);

  summary = new QLabel(this);
  summary->setObjectName(QStringLiteral("importSummary"));
  summary->setStyleSheet(QStringLiteral("color: rgb(0, 70, 150); font-weight: bold;"));
  summary->setWordWrap(true);  // a long reason (a server's answer) stays within the window
  rejectedList = new QPlainTextEdit(this);
  rejectedList->setObjectName(QStringLiteral("rejectedList"));
  rejectedList->setReadOnly(true);
  rejectedList->setMaximumHeight(70);
  saveRejected = new QPushButton(QStringLiteral("保存被拒绝的行…"), this);
  saveRejected->setObjectName(QStringLiteral("saveRejected"));
  saveRejected->setEnabled(false);
  connect(saveRejected, &QPushButton::clicked, this, &ImportView::saveRejectedClick);
  progress = new QProgressBar(this);
  progress->setObjectName(QStringLiteral("importProgress"));
  progress->setFixedHeight(16);
  progress->setFormat(QStringLiteral("已读 %v 行"));
  progress->hide();
  cancelButton = new QPushButton(QStringLiteral("取消"), this);
  cancelButton->setObjectName(QStringLiteral("importCancel"));
  cancelButton->hide();
  connect(cancelButton, &QPushButton::clicked, this, &ImportView::cancel);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(summary, 1);
  bottom->addWidget(progress, 1);
  bottom->addWidget(cancelButton);
  bottom->addWidget(saveRejected);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(fileError);
  layout->addLayout(choices);
  layout->addWidget(table, 1);
  layout->addLayout(bottom);
  layout->addWidget(rejectedList);

  // filling_ is set whenever code refills or re-selects the boxes, so those changes start nothing.
  // A user's change of encoding rereads the sample, while the other boxes only re-analyse.
  for (QComboBox* box : {numberColumnBox, encodingBox, nameBox, otherBox, memoBox})
    connect(box, &QComboBox::currentIndexChanged, this, [this, box] {
      if (filling_) return;
      if (box == encodingBox) {
        readSample();
        return;
      }
      choicesChanged();
    });
  // The header choice changes the column names and which row is the first body row, so the table
  // and boxes are rebuilt before the new analysis.
  connect(headerBox, &QCheckBox::toggled, this, [this] {
    if (filling_) return;
    showSample();
    choicesChanged();
  });
}

ImportView::~ImportView() {
  // Stops the walk and waits for its thread to end before the view's members go away.
  if (cancel_) cancel_->store(true);
  if (worker_) worker_->wait();
}

void ImportView::setKind(Kind kind, NumberRule rule) {
  kind_ = kind;
  rule_ = rule;
  mappingRow->setVisible(kind_ == Kind::AddressBook);
}

void ImportView::setFile(const QString& path) {
  path_ = path;
  filling_ = true;
  // Each new file starts with automatic encoding; filling_ stops this change from reading the
  // sample, so readSample() below reads it only once.
  encodingBox->setCurrentIndex(0);
  filling_ = false;
  readSample();
}

void ImportView::readSample() {
  const auto encoding = TextEncoding(encodingBox->currentData().toInt());
  // A failed sample has ok false and shows its error; the text-only encoding controls follow
  // isText.
  sample_ = SampleSheet(path_, encoding);
  fileError->setVisible(!sample_.ok);
  fileError->setText(sample_.error);
  encodingBox->setVisible(sample_.isText);
  findChild<QLabel*>(QStringLiteral("encodingLabel"))->setVisible(sample_.isText);
  // The Auto item names the encoding that the sample detected.
  if (sample_.isText && encoding == TextEncoding::Auto)
    encodingBox->setItemText(0, QStringLiteral("自动（%1）").arg(TextEncodingName(sample_.detected)));
  filling_ = true;
  // The guess is set quietly; showSample() then rebuilds the table and boxes for it.
  headerBox->setChecked(sample_.headerGuess);
  filling_ = false;
  showSample();
  if (sample_.ok) {
    filling_ = true;
    numberColumnBox->setCurrentIndex(sample_.numberColumnGuess);
    // The address book's columns: by their header text, else the ones after the number.
    const QStringList names = columnNames();
    // With a guessed header, a box takes the first column whose name contains any of the words,
    // and stays at none if nothing matches. Without a header, it takes the column `fallback`
    // places after the number column when that column exists. at+1 skips the leading （无） item, so
    // -1 selects none. Example: number column 2, no header, 4 columns: name gets column 3, other
    // and memo get none.
    auto pick = [&](QComboBox* box, const QStringList& words, int fallback) {
      int at = -1;
      if (sample_.headerGuess)
        for (int c = 0; c < names.size() && at < 0; ++c)
          for (const QString& w : words)
            if (names[c].contains(w)) at = c;
      if (at < 0 && !sample_.headerGuess && fallback < sample_.columns) at = fallback;
      box->setCurrentIndex(at + 1);
    };
    const int n = sample_.numberColumnGuess;
    pick(nameBox, {QStringLiteral("姓名"), QStringLiteral("名")}, n + 1);
    pick(otherBox, {QStringLiteral("其它"), QStringLiteral("其他"), QStringLiteral("联系")}, n + 2);
    pick(memoBox, {QStringLiteral("备注"), QStringLiteral("说明")}, n + 3);
    filling_ = false;
  }
  choicesChanged();
}

QStringList ImportView::columnNames() const {
  QStringList out;
  // value(0) gives an empty list when there are no rows, so every column falls back to its letter.
  const QStringList first = sample_.rows.value(0);
  for (int c = 0; c < sample_.columns; ++c) {
    const QString head = headerBox->isChecked() ? first.value(c).trimmed() : QString();
    // An empty or repeated heading becomes the column letter, which keeps names unique: headings
    // 号码, 姓名, 姓名 give 号码, 姓名, C.
    out << (head.isEmpty() || out.contains(head) ? columnLetter(c) : head);
  }
  return out;
}

void ImportView::showSample() {
  const bool header = headerBox->isChecked();
  const QStringList names = columnNames();
  // With the header ticked, the first sample row is the heading rather than a body row; qMax keeps
  // an empty sample at zero rows.
  const int body = int(qMax<qsizetype>(0, sample_.rows.size() - (header ? 1 : 0)));
  table->clear();
  table->setColumnCount(sample_.columns);
  table->setRowCount(body);
  QStringList heads;
  for (int c = 0; c < sample_.columns; ++c)
    heads << (names[c] == columnLetter(c) ? names[c] : columnLetter(c) + u' ' + names[c]);
  table->setHorizontalHeaderLabels(heads);
  QStringList rowHeads;
  for (int r = 0; r < body; ++r) {
    // Row headings are the file's own row numbers, so with a header the first body row is row 2.
    rowHeads << QString::number(r + (header ? 2 : 1));
    const QStringList& cells = sample_.rows[r + (header ? 1 : 0)];
    for (int c = 0; c < sample_.columns; ++c) table->setItem(r, c, new QTableWidgetItem(cells.value(c)));
  }
  table->setVerticalHeaderLabels(rowHeads);
  // The boxes name the columns as the table does.
  filling_ = true;
  // Selections are kept across the rebuild; the number column is clamped to the new column count,
  // and a box that had no selection (-1) goes to （无）.
  const int number = numberColumnBox->currentIndex();
  const int name = nameBox->currentIndex(), other = otherBox->currentIndex(), memo = memoBox->currentIndex();
  numberColumnBox->clear();
  for (QComboBox* box : {nameBox, otherBox, memoBox}) {
    box->clear();
    box->addItem(QStringLiteral("（无）"));
  }
  for (const QString& h : heads) {
    numberColumnBox->addItem(h);
    for (QComboBox* box : {nameBox, otherBox, memoBox}) box->addItem(h);
  }
  numberColumnBox->setCurrentIndex(qBound(0, number, qMax(0, sample_.columns - 1)));
  nameBox->setCurrentIndex(qMax(0, name));
  otherBox->setCurrentIndex(qMax(0, other));
  memoBox->setCurrentIndex(qMax(0, memo));
  filling_ = false;
}

ImportPlan ImportView::plan() const {
  ImportPlan p;
  p.path = path_;
  p.encoding = TextEncoding(encodingBox->currentData().toInt());
  p.header = headerBox->isChecked();
  // An empty number box (index -1) reads as column 0, and a sample with no columns counts as one
  // column.
  p.numberColumn = qMax(0, numberColumnBox->currentIndex());
  p.columns = qMax(1, sample_.columns);
  p.rule = rule_;
  return p;
}

void ImportView::choicesChanged() {
  // The number column is marked in the table.
  for (int c = 0; c < table->columnCount(); ++c)
    for (int r = 0; r < table->rowCount(); ++r)
      if (QTableWidgetItem* item = table->item(r, c))
        item->setBackground(c == numberColumnBox->currentIndex() ? QColor(255, 246, 214) : QColor(Qt::white));
  analyse();
}

void ImportView::analyse() {
  // Without a readable sample there is nothing to walk: the analysis is emptied, and analysed()
  // still fires so listeners see the empty result.
  if (!sample_.ok) {
    analysis_ = SheetAnalysis();
    summary->setText(QString());
    rejectedList->clear();
    saveRejected->setEnabled(false);
    Q_EMIT analysed();
    return;
  }
  // Rather than run two walks, the running one is cancelled, and pendingAnalysis_ makes
  // walkEnded() start a fresh walk with the current choices.
  if (worker_) {
    // The walk under way is of old choices: it ends, then the new one starts.
    pendingAnalysis_ = true;
    if (cancel_) cancel_->store(true);
    return;
  }
  startWalk({}, {});
}

void ImportView::run(Job job, std::function<void(const SheetAnalysis&)> done) {
  if (worker_) {
    // The analysis under way gives way: its end, still to come, is dropped.
    pendingAnalysis_ = false;
    if (cancel_) cancel_->store(true);
    worker_->wait();
    worker_->deleteLater();
    worker_ = nullptr;
  }
  startWalk(std::move(job), std::move(done));
}

void ImportView::refreshExisting(const QSet<QString>& numbers) {
  existing_ = numbers;
  // During an import the numbers are only stored; the next analysis uses them.
  if (!importing_) analyse();
}

void ImportView::cancel() {
  // Clearing pendingAnalysis_ keeps a cancelled walk from restarting itself in walkEnded().
  pendingAnalysis_ = false;
  if (cancel_) cancel_->store(true);
}

void ImportView::setChoosing(bool on) {
  // The cancel button is not in this list, so it stays usable while an import runs.
  for (QWidget* w : std::initializer_list<QWidget*>{headerBox, numberColumnBox, encodingBox, nameBox, otherBox, memoBox,
                                                    saveRejected})
    w->setEnabled(on);
}

void ImportView::startWalk(Job job, std::function<void(const SheetAnalysis&)> done) {
  // The plan and known numbers are copied on the UI thread; the worker reads only these copies and
  // the cancel flag.
  const ImportPlan p = plan();
  const QSet<QString> existing = existing_;
  // Each walk gets its own flag, so cancelling an old walk never stops the next one; the worker
  // holds its own shared pointer to it.
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  const std::shared_ptr<std::atomic<bool>> cancelFlag = cancel_;
  const bool importing = bool(job);
  importing_ = importing;
  // Without a job the walk only analyses, with WalkSheet as the default job.
  if (!job)
    job = [](const ImportPlan& plan, const QSet<QString>& known, const std::function<void(qint64)>& step,
             const std::atomic<bool>* stop) { return WalkSheet(plan, known, {}, step, stop); };
  // A 0..0 range shows a busy bar; the row count appears through the format text.
  progress->setRange(0, 0);
  progress->setValue(0);
  progress->show();
  cancelButton->show();
  cancelButton->setEnabled(true);
  summary->setText(importing ? QStringLiteral("正在导入…") : QStringLiteral("正在分析…"));
  if (importing) setChoosing(false);
  QPointer<ImportView> self(this);
  // The walk number lets walkEnded() tell this walk's result from that of an earlier, superseded
  // walk.
  const quint64 walk = ++walk_;
  worker_ = QThread::create([p, existing, job, cancelFlag, self, done, walk]() {
    const SheetAnalysis a = job(
        p, existing,
        [self](qint64 rows) {
          // Progress reaches the UI thread as a queued call, and the QPointer check skips it once
          // the view is gone.
          QMetaObject::invokeMethod(
              self.data(),
              [self, rows] {
                if (self) self->progress->setFormat(QStringLiteral("已读 %1 行").arg(GroupedCount(rows)));
              },
              Qt::QueuedConnection);
        },
        cancelFlag.get());
    // The result goes back the same way, together with the walk number and the caller's callback.
    QMetaObject::invokeMethod(
        self.data(),
        [self, a, done, walk] {
          if (self) self->walkEnded(walk, a, done);
        },
        Qt::QueuedConnection);
  });
  worker_->start();
}

void ImportView::walkEnded(quint64 walk, const SheetAnalysis& a, std::function<void(const SheetAnalysis&)> done) {
  // Ends of earlier walks are dropped, as are ends arriving after run() has already taken the
  // worker away.
  if (walk != walk_ || !worker_) return;
  // The thread has posted its result and is finishing, so waiting here covers only its last steps
  // before deleteLater frees it.
  worker_->wait();
  worker_->deleteLater();
  worker_ = nullptr;
  importing_ = false;
  progress->hide();
  cancelButton->hide();
  setChoosing(true);
  // A walk from run(): a successful result is shown, otherwise the cancel notice or the error, and
  // the callback always receives it.
  if (done) {
    if (a.ok) {
      analysis_ = a;
      showAnalysis();
    } else {
      summary->setText(a.cancelled ? QStringLiteral("已取消，没有导入任何数据") : a.error);
    }
    done(a);
    return;
  }
  // The choices changed while this analysis ran, so its result is discarded and a new walk starts.
  if (pendingAnalysis_) {
    pendingAnalysis_ = false;
    startWalk({}, {});
    return;
  }
  analysis_ = a;
  // A cancelled analysis is still stored and announced, with only the notice shown.
  if (a.cancelled) {
    summary->setText(QStringLiteral("已取消分析"));
  } else {
    showAnalysis();
  }
  Q_EMIT analysed();
}

void ImportView::showAnalysis() {
  const SheetAnalysis& a = analysis_;
  if (!a.ok) {
    summary->setText(a.error);
    rejectedList->clear();
    saveRejected->setEnabled(false);
    return;
  }
  summary->setText(a.summary());
  QStringList lines;
  // At most kListedRejects rows are listed: 620 rejects list 500 rows plus a line naming the other
  // 120.
  for (qsizetype i = 0; i < a.rejected.size() && i < kListedRejects; ++i) lines << a.rejected[i].text();
  if (a.rejected.size() > kListedRejects)
    lines << QStringLiteral("……另有 %1 行，请保存被拒绝的行查看全部").arg(a.rejected.size() - kListedRejects);
  rejectedList->setPlainText(lines.join(u'\n'));
  // The list hides when nothing was rejected.
  rejectedList->setVisible(!lines.isEmpty());
  saveRejected->setEnabled(!a.rejected.isEmpty());
}

void ImportView::saveRejectedClick() {
  if (analysis_.rejected.isEmpty()) return;
  // The suggested file sits beside the source: data.csv gives data_被拒绝的行.xlsx.
  const QFileInfo source(path_);
  const QString target = Dialogs::instance().saveFileName(
      this, QStringLiteral("保存被拒绝的行"),
      source.dir().filePath(source.completeBaseName() + QStringLiteral("_被拒绝的行.xlsx")),
      QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
  if (target.isEmpty()) return;
  QString error;
  // The sheet's heading row is saved along only when the first row is marked as a header.
  const QStringList header = headerBox->isChecked() ? sample_.rows.value(0) : QStringList();
  if (SaveRejectedRows(target, analysis_.rejected, header, &error))
    Dialogs::instance().message(this,
                                QStringLiteral("已将 %1 行保存到“%2”。").arg(analysis_.rejected.size()).arg(target),
                                QStringLiteral("保存被拒绝的行"), Dialogs::Icon::Information);
  else
    Dialogs::instance().message(this, QStringLiteral("无法保存“%1”：%2").arg(target, error),
                                QStringLiteral("保存被拒绝的行"), Dialogs::Icon::Warning);
}
