#pragma once
// A navigator for a pane benchmarked on its own: the pane reaches no other pane, and the
// reply fetch before a send finds nothing.
#include <functional>

#include "widgets/Navigator.h"

class NoPanes : public Navigator {
 public:
  void showPane(PaneId) override {}
  void sendNumbersTo(PaneId, const QString&) override {}
  void resendSms(const ResendRequest&) override {}
  void showSentLogDays(const QDate&, const QDate&) override {}
  void sentLogChanged() override {}
  QString messageText(PaneId) const override { return {}; }
  void setMessageText(PaneId, const QString&) override {}
  QString numbersText(PaneId) const override { return {}; }
  void appendNumbers(PaneId, const QStringList&) override {}
  void openNumberImport(const QString&) override {}
  void offerUnfinishedTask() override {}
  void startReplyPolling() override {}
  void fetchReplies(QObject*, const BusySign&, std::function<void(const ReplyFetchNote&)> done) override {
    done(ReplyFetchNote{});
  }
  void beforeSend(QObject*, const BusySign&, std::function<void(const ReplyFetchNote&)> done) override {
    done(ReplyFetchNote{});
  }
  int newReplies() const override { return 0; }
  int contactGroup() const override { return 0; }
  void contactsChanged() override {}
};
