#pragma once
// Service calls off the UI thread: RunInBackground() runs the blocking part of a call
// (HTTP, SOAP) on a worker and hands its result back to the window on the UI thread;
// BusySign/BusyGuard keep the user from starting the call again and show that it runs.
//
// Contract of RunInBackground(owner, [busy,] work, apply):
// - `work` runs on a worker thread of the service-call pool. It gets nothing from the
//   window: read every input (box texts, Session values, addresses built from settings)
//   on the UI thread before the call and capture copies. It touches no widget, no
//   Session, no Config, no database, and must not throw: turn a failure into a result.
//   Its result type must be copyable.
// - `apply(result)` runs on the owner's (UI) thread, once, after `work` returned; this
//   is where the Session, lumex.ini and the window change, exactly as a blocking call
//   would have changed them.
// - Results are applied in the order the calls were started for the same owner: a call
//   that ends early waits for the earlier ones to be applied.
// - When the owner is destroyed before a result is applied, that result is dropped
//   (the worker still finishes on its own; its result goes nowhere).
// - With a BusySign, the listed controls are disabled, the busy cursor is set and the
//   status label shows the text from the start until just before `apply` runs (or until
//   the owner is destroyed); then all of it is restored as it was.
// - Nothing re-enters the event loop here; the call returns at once.
#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QLabel;
class QThreadPool;
class QWidget;

// What a window shows while one of its service calls runs.
struct BusySign {
  QList<QWidget*> controls;  // disabled: the controls that would start the call again
  QLabel* status = nullptr;  // shows `text` (may be null)
  QString text;              // short, e.g. "正在登录…"
};

// Shows a BusySign for its lifetime (or until release()) and restores what it changed:
// each control's enabled state, the status label's text, the cursor, and the focus when
// one of the controls had it. Controls and the label may be destroyed meanwhile.
// Overlapping signs on the same control nest: the control comes back when the last of
// them ends. An empty sign (no controls, no label) shows nothing.
class BusyGuard {
 public:
  explicit BusyGuard(const BusySign& sign);
  ~BusyGuard();
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
  void release();

 private:
  QList<QPointer<QWidget>> controls_;
  QPointer<QLabel> status_;
  bool active_ = false;
};

namespace background_detail {

// The pool that runs service calls; it ends with the application, waiting for running calls.
QThreadPool* servicePool();

// The calls of one owner in the order they were started (a child of the owner).
class CallQueue : public QObject {
 public:
  static CallQueue* of(QObject* owner);
  quint64 enqueue();
  // Call `id` has its result: `apply` runs once every call started before it has applied.
  void finish(quint64 id, std::function<void()> apply);

 private:
  using QObject::QObject;
  struct Entry {
    quint64 id = 0;
    bool done = false;
    std::function<void()> apply;
  };
  std::deque<Entry> pending_;
  quint64 next_ = 0;
  bool draining_ = false;
};

}  // namespace background_detail

template <typename Work, typename Apply>
void RunInBackground(QObject* owner, const BusySign& busy, Work work, Apply apply) {
  using Result = std::invoke_result_t<Work>;
  static_assert(!std::is_void_v<Result>, "the work of a service call returns what its window applies");
  using background_detail::CallQueue;
  CallQueue* queue = CallQueue::of(owner);
  const quint64 id = queue->enqueue();
  auto guard = std::make_shared<BusyGuard>(busy);
  auto* watcher = new QFutureWatcher<Result>(queue);
  QObject::connect(watcher, &QFutureWatcherBase::finished, queue,
                   [watcher, queue, id, guard, apply = std::move(apply)]() mutable {
                     Result result = watcher->result();
                     watcher->deleteLater();
                     queue->finish(id, [guard, apply = std::move(apply), result = std::move(result)]() mutable {
                       guard->release();
                       apply(std::move(result));
                     });
                   });
  watcher->setFuture(QtConcurrent::run(background_detail::servicePool(), std::move(work)));
}

template <typename Work, typename Apply>
void RunInBackground(QObject* owner, Work work, Apply apply) {
  RunInBackground(owner, BusySign{}, std::move(work), std::move(apply));
}
