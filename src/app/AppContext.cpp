/*
 * Builds every window of the program once, hidden, and wires them together. connectWindows fills
 * the main window's pane table and links the login window to the main window. followReplies ties
 * the reply poller to the replies pane, the main window and the tray. The Navigator methods
 * forward one window's requests to another. The reply poller is owned here, and so is the TeamLink
 * while team mode is on after a login; the panes reach both only through this object.
 */
#include "app/AppContext.h"

#include "contacts/Unit4.h"
#include "contacts/Unit9.h"
#include "data/Database.h"
#include "data/TeamLink.h"
#include "media/MMS.h"
#include "media/Unit12.h"
#include "media/Unit13.h"
#include "media/fax.h"
#include "media/faxlog.h"
#include "settings/Config.h"
#include "shell/StatsPane.h"
#include "shell/Unit1.h"
#include "shell/Unit11.h"
#include "shell/Unit2.h"
#include "shell/Unit7.h"
#include "sms/ReplyPoller.h"
#include "sms/Unit10.h"
#include "sms/Unit3.h"
#include "sms/Unit5.h"
#include "sms/Unit6.h"
#include "sms/Unit8.h"
#include "widgets/Background.h"

#include <QPointer>

namespace {
// Creates one window with the shared context into its owning member, hides it, and returns the
// plain pointer that is kept in the public field. The unique_ptr alone decides when the window is
// destroyed.
template <typename T>
T* create(WindowContext& ctx, std::unique_ptr<T>& holder) {
  holder = std::make_unique<T>(ctx);
  holder->hide();
  return holder.get();
}
}  // namespace

AppContext::AppContext() : poller_(std::make_unique<ReplyPoller>(session)) {
  form1 = create(windowContext_, f1_);
  form2 = create(windowContext_, f2_);
  form3 = create(windowContext_, f3_);
  form5 = create(windowContext_, f5_);
  form6 = create(windowContext_, f6_);
  form7 = create(windowContext_, f7_);
  // form4 is created after form7 so that creation follows the order of windows() and of the
  // members; destruction then mirrors it.
  form4 = create(windowContext_, f4_);
  form8 = create(windowContext_, f8_);
  form9 = create(windowContext_, f9_);
  form10 = create(windowContext_, f10_);
  form11 = create(windowContext_, f11_);
  f_fax = create(windowContext_, fax_);
  FAX_log = create(windowContext_, faxlog_);
  form12 = create(windowContext_, f12_);
  form13 = create(windowContext_, f13_);
  form14 = create(windowContext_, f14_);
  stats = create(windowContext_, stats_);
  connectWindows();
}

void AppContext::connectWindows() {
  form1->setShellWindows(form2, form11);
  // The main window's minimise, tray and close go through the login window, which holds
  // the tray icon and ends the program.
  QObject::connect(form2, &TForm2::trayToggleRequested, form1, &TForm1::trayToggle);
  QObject::connect(form2, &TForm2::minimized, form1, &TForm1::mainWindowMinimized);
  QObject::connect(form2, &TForm2::closed, form1, &QWidget::close);
  form2->setPane(PaneId::Sms, form3);
  form2->setPane(PaneId::Mms, form14);
  // Only the fax pane is registered with an extra callback, which brings the fax window's task
  // page forward.
  form2->setPane(PaneId::Fax, f_fax, [fax = f_fax] { fax->showTaskPage(); });
  f_fax->setLogWindow(FAX_log);
  form2->setPane(PaneId::Voice, form12);
  form12->setLogWindow(form13);
  form2->setPane(PaneId::Contacts, form4);
  form2->setPane(PaneId::SentLog, form8);
  form2->setPane(PaneId::Phrases, form5);
  form2->setPane(PaneId::Replies, form6);
  form2->setPane(PaneId::Maintenance, form7);
  form2->setPane(PaneId::Statistics, stats);
  form5->setAddDialog(form10);
  QObject::connect(form2, &TForm2::windowModeToggled, form14, &TForm14::followWindowMode);
  followReplies();
}

// The replies pane, the replies button of the main window and the tray follow every fetch.
// The user has seen the replies once the replies pane is in front of a main window on screen.
void AppContext::followReplies() {
  // The replies count as seen only while the main window is visible, showing the replies pane, and
  // the program is not minimised.
  auto repliesInView = [this] {
    return form2->isVisible() && form2->currentPane() == PaneId::Replies && !form1->programMinimized();
  };
  QObject::connect(poller_.get(), &ReplyPoller::fetched, form6, [this, repliesInView](const ReplyPoller::Outcome& o) {
    form6->repliesFetched(ReplyFetchNote{o.ok, o.stored, o.optedOut, o.error});
    // A fetch that stored new replies while the replies are already in view marks them seen at
    // once.
    if (o.stored > 0 && repliesInView()) poller_->markSeen();
  });
  QObject::connect(poller_.get(), &ReplyPoller::unseenChanged, form2, &TForm2::setNewReplies);
  QObject::connect(poller_.get(), &ReplyPoller::unseenChanged, form1, &TForm1::setNewReplies);
  QObject::connect(form2, &TForm2::paneShown, poller_.get(), [this](PaneId pane) {
    if (pane == PaneId::Replies) poller_->markSeen();
  });
}

void AppContext::startReplyPolling() {
  poller_->start();
}

void AppContext::fetchReplies(QObject* owner, const BusySign& busy, std::function<void(const ReplyFetchNote&)> done) {
  // The busy sign sits in a shared guard captured by the callback. It is released when the fetch
  // reports, even if `owner` is gone by then.
  auto guard = std::make_shared<BusyGuard>(busy);
  // The QPointer becomes null if `owner` is deleted before the fetch ends. `done` is then skipped
  // rather than run against a dead object.
  poller_->fetchNow([guard, owner = QPointer<QObject>(owner), done = std::move(done)](const ReplyPoller::Outcome& o) {
    guard->release();
    if (owner && done) done(ReplyFetchNote{o.ok, o.stored, o.optedOut, o.error});
  });
}

void AppContext::beforeSend(QObject* owner, const BusySign& busy, std::function<void(const ReplyFetchNote&)> done) {
  // Then the team's opt-out list, on a worker; a server that does not answer in time leaves
  // the send with the last copy (the cost line says how old).
  auto thenTeam = [this, owner = QPointer<QObject>(owner), busy, done = std::move(done)](const ReplyFetchNote& note) {
    // Without a team link, or with the owner gone, the team step is skipped and `done` receives
    // the reply note straight away.
    if (!team_ || !owner) {
      if (done) done(note);
      return;
    }
    // The account is copied here, on the UI thread, so the background work never reads the
    // Session.
    const QString account = session.account();
    RunInBackground(
        owner.data(), busy,
        [account] {
          bool refreshed = false;
          TeamLink::with(Database::conn1(), account, [&](TeamLink& link) { refreshed = link.refreshOptOuts(); });
          return refreshed;
        },
        [this, note, done](bool) {
          form3->teamStateChanged();
          if (done) done(note);
        });
  };
  // When the poller is not polling, no reply fetch is made, and the team step runs with an empty
  // note.
  if (!poller_->polling()) {
    thenTeam(ReplyFetchNote{});
    return;
  }
  fetchReplies(owner, busy, std::move(thenTeam));
}

void AppContext::startTeamLink() {
  // Each call drops the current link and builds it again from the current settings, which lets
  // teamSettingsChanged reuse this method.
  loggedIn_ = true;
  team_.reset();
  const Config::TeamConfig config = Config().team();
  // A link is made only when team mode is enabled, the account is not empty and the session is not
  // a guest; otherwise team_ stays null.
  if (config.enabled && !session.account().isEmpty() && !session.isGuest()) {
    team_ = std::make_unique<TeamLink>(Database::conn1(), TeamConnection::settingsOf(config), session.account());
    QObject::connect(team_.get(), &TeamLink::availabilityChanged, form3, &TForm3::teamStateChanged);
    QObject::connect(team_.get(), &TeamLink::availabilityChanged, stats, &StatsPane::teamStateChanged);
    QObject::connect(team_.get(), &TeamLink::availabilityChanged, form8, &TForm8::teamStateChanged);
    team_->start();
  }
  // These three panes are refreshed in either case, so they also reflect the absence of a link.
  form3->teamStateChanged();
  stats->teamStateChanged();
  form8->teamStateChanged();
}

void AppContext::teamSettingsChanged() {
  // Before the first login a settings change does nothing; startTeamLink reads the settings when
  // the login happens.
  if (loggedIn_) startTeamLink();
}

QString AppContext::teamOptOutNote() const {
  return team_ ? team_->optOutNote() : QString();
}

int AppContext::newReplies() const {
  return poller_->unseen();
}

// The members go in the reverse order of their creation: the panes, which
// may by then be children of the main window's content area, before the main
// window, the login window, and the reply poller last.
AppContext::~AppContext() = default;

QList<QWidget*> AppContext::windows() const {
  return {form1,  form2,  form3, form5,   form6,  form7,  form4,  form8, form9,
          form10, form11, f_fax, FAX_log, form12, form13, form14, stats};
}

void AppContext::showPane(PaneId pane) {
  form2->showPane(pane);
}

void AppContext::resendSms(const ResendRequest& request) {
  showPane(PaneId::Sms);
  form3->resend(request);
}

void AppContext::sentLogChanged() {
  form8->reload();
}

void AppContext::showSentLogDays(const QDate& from, const QDate& to) {
  showPane(PaneId::SentLog);
  form8->showDays(from, to);
}

void AppContext::offerUnfinishedTask() {
  form3->offerUnfinishedTask();
}

void AppContext::sendNumbersTo(PaneId pane, const QString& commaList) {
  PaneTarget* t = target(pane);
  if (!t) return;
  t->appendNumberList(commaList);
  t->showTaskPage();
  form2->showPane(pane);
}

QString AppContext::messageText(PaneId pane) const {
  const PaneTarget* t = target(pane);
  return t ? t->messageText() : QString();
}

void AppContext::choosePhrase(PaneId pane, const QString& text) {
  if (PaneTarget* t = target(pane)) t->choosePhrase(text);
}

void AppContext::setMessageText(PaneId pane, const QString& text) {
  if (PaneTarget* t = target(pane)) t->setMessageText(text);
}

QString AppContext::numbersText(PaneId pane) const {
  const PaneTarget* t = target(pane);
  return t ? t->numbersText() : QString();
}

void AppContext::appendNumbers(PaneId pane, const QStringList& numbers) {
  if (PaneTarget* t = target(pane)) t->appendNumbers(numbers);
}

void AppContext::openNumberImport(const QString& mode) {
  form9->openIn(mode);
}

int AppContext::contactGroup() const {
  return form4->groupKey();
}

QString AppContext::contactGroupCaption() const {
  return form4->groupCaption();
}

void AppContext::contactsChanged() {
  form4->refill();
}
