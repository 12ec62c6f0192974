#pragma once
// The program's windows and its account state, held in one place: the
// windows are created here once, hidden, in their fixed order (the
// login window first), and live until the end of the run. This is the only
// file that knows every window: the windows reach each other through the
// Navigator it implements, and the main window's pane table is filled here.
#include <QList>

#include <memory>

#include "account/Session.h"
#include "widgets/Navigator.h"
#include "widgets/WindowContext.h"

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class TForm7;
class TForm8;
class TForm9;
class TForm10;
class TForm11;
class TForm12;
class TForm13;
class TForm14;
class Tf_fax;
class TFAX_log;
class StatsPane;
class QWidget;
class ReplyPoller;
class TeamLink;

class AppContext : public Navigator {
 public:
  // Creates the windows in their order; creating the login window opens the
  // local database (compaction and connection).
  AppContext();
  // Destroys the windows in the reverse order.
  ~AppContext() override;
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  Session session;

  TForm1* form1 = nullptr;      // login window, tray icon
  TForm2* form2 = nullptr;      // main window
  TForm3* form3 = nullptr;      // send SMS
  TForm5* form5 = nullptr;      // phrases
  TForm6* form6 = nullptr;      // replies
  TForm7* form7 = nullptr;      // maintenance
  TForm4* form4 = nullptr;      // address book
  TForm8* form8 = nullptr;      // sent log
  TForm9* form9 = nullptr;      // number import dialog
  TForm10* form10 = nullptr;    // add-phrase dialog
  TForm11* form11 = nullptr;    // sign-up dialog
  Tf_fax* f_fax = nullptr;      // fax
  TFAX_log* FAX_log = nullptr;  // fax progress
  TForm12* form12 = nullptr;    // voice
  TForm13* form13 = nullptr;    // voice progress
  TForm14* form14 = nullptr;    // MMS
  StatsPane* stats = nullptr;   // statistics

  // All of them, in creation order.
  QList<QWidget*> windows() const;

  // The replies of the account, fetched on a steady interval after a login.
  ReplyPoller* replyPoller() const { return poller_.get(); }

  // Navigator
  void showPane(PaneId pane) override;
  void sendNumbersTo(PaneId pane, const QString& commaList) override;
  void resendSms(const ResendRequest& request) override;
  void sentLogChanged() override;
  void showSentLogDays(const QDate& from, const QDate& to) override;
  QString messageText(PaneId pane) const override;
  void setMessageText(PaneId pane, const QString& text) override;
  void choosePhrase(PaneId pane, const QString& text) override;
  QString numbersText(PaneId pane) const override;
  void appendNumbers(PaneId pane, const QStringList& numbers) override;
  void openNumberImport(const QString& mode) override;
  void offerUnfinishedTask() override;
  void startReplyPolling() override;
  void fetchReplies(QObject* owner, const BusySign& busy, std::function<void(const ReplyFetchNote&)> done) override;
  void beforeSend(QObject* owner, const BusySign& busy, std::function<void(const ReplyFetchNote&)> done) override;
  int newReplies() const override;
  int contactGroup() const override;
  QString contactGroupCaption() const override;
  void contactsChanged() override;
  void startTeamLink() override;
  void teamSettingsChanged() override;
  QString teamOptOutNote() const override;

  // The account's team database while team mode is on after a login; null otherwise.
  TeamLink* teamLink() const { return team_.get(); }

 private:
  void connectWindows();
  void followReplies();

  WindowContext windowContext_{session, *this};
  // Created before the windows and gone after them: panes may hold a fetch's callback.
  std::unique_ptr<ReplyPoller> poller_;
  std::unique_ptr<TeamLink> team_;
  bool loggedIn_ = false;
  std::unique_ptr<TForm1> f1_;
  std::unique_ptr<TForm2> f2_;
  std::unique_ptr<TForm3> f3_;
  std::unique_ptr<TForm5> f5_;
  std::unique_ptr<TForm6> f6_;
  std::unique_ptr<TForm7> f7_;
  std::unique_ptr<TForm4> f4_;
  std::unique_ptr<TForm8> f8_;
  std::unique_ptr<TForm9> f9_;
  std::unique_ptr<TForm10> f10_;
  std::unique_ptr<TForm11> f11_;
  std::unique_ptr<Tf_fax> fax_;
  std::unique_ptr<TFAX_log> faxlog_;
  std::unique_ptr<TForm12> f12_;
  std::unique_ptr<TForm13> f13_;
  std::unique_ptr<TForm14> f14_;
  std::unique_ptr<StatsPane> stats_;
};
