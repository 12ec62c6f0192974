#pragma once
// The logged-in account state, one per process: filled by the login, read by
// every pane that talks to the service or filters local data by account.
// Values are text, as the service sends them; `timedsms` is a flag.
#include <QObject>
#include <QString>

#include <optional>

class Session : public QObject {
  Q_OBJECT
 public:
  explicit Session(QObject* parent = nullptr);

  QString uid;
  QString pwd;
  QString money = QStringLiteral("000000.00");
  QString dj = QStringLiteral("0.1");
  QString maxsmstxt = QStringLiteral("60");
  QString vdj = QStringLiteral("0.2");
  QString fdj = QStringLiteral("0.3");
  QString cdj = QStringLiteral("0.3");
  QString service_url;  // SoapBaseUrl + "/Service.asmx" until a login sets it
  bool timedsms = false;
  QString agentcode = QStringLiteral("LUMEX");

  // The account name that filters local rows: uid, trimmed.
  QString account() const { return uid.trimmed(); }
  bool isGuest() const { return uid.trimmed() == QStringLiteral("guest"); }

  // `money` less `cost`, as the account box shows it; nothing when either is not a number.
  static std::optional<QString> balanceAfter(const QString& money, const QString& cost);
  // The one charge of a task: lowers `money` by `cost` (a plain decimal) and tells the
  // views. False, and the balance as it was, when either is not a number.
  bool charge(const QString& cost);

  // Tells the views that show the account values to refresh.
  void notifyChanged() { Q_EMIT changed(); }

 Q_SIGNALS:
  void changed();
};
