#include "widgets/Background.h"

#include <QApplication>
#include <QLabel>
#include <QThreadPool>
#include <QWidget>

namespace {

// Per control: how many signs hold it disabled, and whether it was enabled before the
// first; per status label: how many signs show on it, and its text before the first. A
// label may be both, so the two counts are kept apart.
const char kDepth[] = "_vesko_busyDepth";
const char kWasEnabled[] = "_vesko_busyWasEnabled";
const char kStatusDepth[] = "_vesko_busyStatusDepth";
const char kStatusText[] = "_vesko_busyStatusText";
const char kHadFocus[] = "_vesko_busyHadFocus";

int depth(const QObject* o, const char* name) {
  return o->property(name).toInt();
}

const QString kQueueName = QStringLiteral("_vesko_serviceCalls");

QThreadPool* pool = nullptr;

void endPool() {
  pool->waitForDone();
  delete pool;
  pool = nullptr;
}

}  // namespace

BusyGuard::BusyGuard(const BusySign& sign) {
  if (sign.controls.isEmpty() && !sign.status) return;
  active_ = true;
  // The control with the focus gets it back when it is enabled again.
  if (QWidget* focused = QApplication::focusWidget(); sign.controls.contains(focused))
    focused->setProperty(kHadFocus, true);
  for (QWidget* w : sign.controls) {
    if (!w) continue;
    const int d = depth(w, kDepth);
    if (d == 0) w->setProperty(kWasEnabled, w->isEnabled());
    w->setProperty(kDepth, d + 1);
    w->setEnabled(false);
    controls_ << w;
  }
  if (sign.status) {
    status_ = sign.status;
    const int d = depth(status_, kStatusDepth);
    if (d == 0) status_->setProperty(kStatusText, status_->text());
    status_->setProperty(kStatusDepth, d + 1);
    status_->setText(sign.text);
  }
  QApplication::setOverrideCursor(Qt::BusyCursor);
}

BusyGuard::~BusyGuard() {
  release();
}

void BusyGuard::release() {
  if (!active_) return;
  active_ = false;
  for (const QPointer<QWidget>& w : controls_) {
    if (!w) continue;
    const int d = depth(w, kDepth) - 1;
    w->setProperty(kDepth, d);
    if (d > 0) continue;
    w->setEnabled(w->property(kWasEnabled).toBool());
    if (w->property(kHadFocus).toBool()) {
      w->setProperty(kHadFocus, QVariant());
      if (w->isEnabled() && w->isVisible()) w->setFocus();
    }
  }
  controls_.clear();
  if (status_) {
    const int d = depth(status_, kStatusDepth) - 1;
    status_->setProperty(kStatusDepth, d);
    if (d == 0) status_->setText(status_->property(kStatusText).toString());
  }
  status_.clear();
  QApplication::restoreOverrideCursor();
}

namespace background_detail {

QThreadPool* servicePool() {
  if (!pool) {
    pool = new QThreadPool;
    // Calls wait on the network, not on the processor: a few at once never queue.
    pool->setMaxThreadCount(8);
    // Running calls end before the application's objects go away.
    qAddPostRoutine(endPool);
  }
  return pool;
}

CallQueue* CallQueue::of(QObject* owner) {
  for (QObject* child : owner->findChildren<QObject*>(kQueueName, Qt::FindDirectChildrenOnly)) {
    if (auto* q = dynamic_cast<CallQueue*>(child)) return q;
  }
  auto* q = new CallQueue(owner);
  q->setObjectName(kQueueName);
  return q;
}

quint64 CallQueue::enqueue() {
  pending_.push_back(Entry{++next_, false, {}});
  return next_;
}

void CallQueue::finish(quint64 id, std::function<void()> apply) {
  for (Entry& e : pending_) {
    if (e.id != id) continue;
    e.done = true;
    e.apply = std::move(apply);
  }
  // An apply may show a modal box whose event loop lets a later call finish: that call
  // waits in the queue, and the outer loop here applies it in turn.
  if (draining_) return;
  draining_ = true;
  QPointer<CallQueue> self(this);
  while (self && !pending_.empty() && pending_.front().done) {
    std::function<void()> next = std::move(pending_.front().apply);
    pending_.pop_front();
    next();
  }
  if (self) draining_ = false;
}

}  // namespace background_detail
