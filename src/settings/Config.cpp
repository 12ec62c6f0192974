/*
 * Reads and writes program settings through one IniFile. Every getter reads its key anew, with a
 * default when the key is absent. Every setter goes through write(), which keeps the reason for a
 * failure in error_. Passwords are stored as Base64 text of ProtectedData's sealed bytes. A setter
 * that writes several keys stops at the first failed write, so keys written before that failure
 * keep their new values.
 */
#include "settings/Config.h"

#include <QSysInfo>

#include "platform/InstallDir.h"
#include "platform/ProtectedData.h"
#include "settings/InstallSettings.h"

Config::Config() : ini_(InstallDir::dataFile(QStringLiteral("lumex.ini"))) {}

QString Config::cop() const {
  // With no key, the title comes from the installation settings, not from a fixed text.
  return ini_.readString(QStringLiteral("config"), QStringLiteral("cop"), InstallSettings::current().defaultCop());
}

QString Config::agentcode() const {
  return ini_.readString(QStringLiteral("config"), QStringLiteral("agentcode"), QStringLiteral("LUMEX"));
}

QString Config::reg() const {
  return ini_.readString(QStringLiteral("config"), QStringLiteral("reg"), QStringLiteral("no"));
}

bool Config::hideSignUp() const {
  // The comparison is case-sensitive: " yes " hides the button, "Yes" does not.
  return reg().trimmed() == QStringLiteral("yes");
}

QString Config::lasttxt() const {
  return ini_.readString(QStringLiteral("config"), QStringLiteral("lasttxt"));
}

QString Config::uid() const {
  return ini_.readString(QStringLiteral("login"), QStringLiteral("uid"));
}

QString Config::loginbg() const {
  return ini_.readString(QStringLiteral("ui"), QStringLiteral("loginbg"), QStringLiteral("loginbg.bmp"));
}

QString Config::unsubscribeWords() const {
  return ini_.readString(QStringLiteral("optout"), QStringLiteral("words"), QStringLiteral("TD,T,退订,退,N,0000"));
}

QString Config::rememberedPassword() const {
  const QString stored = ini_.readString(QStringLiteral("login"), QStringLiteral("pwd"));
  // An absent or empty value returns at once, with no attempt to decode it.
  if (stored.isEmpty()) return stored;
  // Strict decoding gives an empty array for any text that is not valid Base64, so clear text such
  // as "abc!" goes straight to the fallback.
  const QByteArray sealed =
      QByteArray::fromBase64(stored.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!sealed.isEmpty()) {
    // A value that is valid Base64 but does not unprotect also falls through and is returned as
    // stored.
    if (const auto plain = ProtectedData::unprotect(sealed)) return QString::fromUtf8(*plain);
  }
  return stored;  // clear text from an older installation
}

bool Config::write(const QString& section, const QString& key, const QString& value) {
  // Cleared first so that a success leaves no reason from an earlier failure.
  error_.clear();
  if (ini_.writeString(section, key, value)) return true;
  error_ = ini_.lastError();
  return false;
}

bool Config::setLasttxt(const QString& text) {
  // The check n < text.size() also keeps an empty text away from at(-1). Example: for 10001
  // characters with a high surrogate at index 9999, n drops from 10000 to 9999.
  qsizetype n = qMin(text.size(), kMaxLasttxt);
  if (n < text.size() && text.at(n - 1).isHighSurrogate()) --n;  // never half a character
  return write(QStringLiteral("config"), QStringLiteral("lasttxt"), text.left(n));
}

bool Config::confirmBeforeSend() const {
  return ini_.readString(QStringLiteral("send"), QStringLiteral("confirm"), QStringLiteral("yes")).trimmed() ==
         QStringLiteral("yes");
}

QString Config::confirmThreshold() const {
  // Returned as text, trimmed; it is not checked to be a number here.
  return ini_.readString(QStringLiteral("send"), QStringLiteral("threshold"), QStringLiteral("100")).trimmed();
}

bool Config::setConfirmBeforeSend(bool on, const QString& threshold) {
  // Short-circuit: if the confirm key fails to write, the threshold is not written. If the
  // threshold write fails, the confirm key is already changed.
  return write(QStringLiteral("send"), QStringLiteral("confirm"), on ? QStringLiteral("yes") : QStringLiteral("no")) &&
         write(QStringLiteral("send"), QStringLiteral("threshold"), threshold.trimmed());
}

bool Config::setUid(const QString& uid) {
  return write(QStringLiteral("login"), QStringLiteral("uid"), uid);
}

bool Config::setRememberedPassword(const QString& password) {
  QString value;
  // An empty password leaves value empty, and "pwd=" is written, which forgets the stored
  // password.
  if (!password.isEmpty()) {
    QString why;
    const QByteArray sealed = ProtectedData::protect(password.toUtf8(), &why);
    if (sealed.isEmpty()) {
      // Never fall back to storing the password in the clear.
      error_ = why.isEmpty() ? QStringLiteral("无法保护要记住的密码") : why;
      return false;
    }
    // Base64 keeps arbitrary sealed bytes on a single INI line.
    value = QString::fromLatin1(sealed.toBase64());
  }
  return write(QStringLiteral("login"), QStringLiteral("pwd"), value);
}

Config::TeamConfig Config::team() const {
  const QString section = QStringLiteral("team");
  TeamConfig t;
  t.enabled =
      ini_.readString(section, QStringLiteral("enabled"), QStringLiteral("no")).trimmed() == QStringLiteral("yes");
  t.host = ini_.readString(section, QStringLiteral("host")).trimmed();
  bool ok = false;
  const int port = ini_.readString(section, QStringLiteral("port")).trimmed().toInt(&ok);
  // Anything not in 1..65535, such as "abc", "0" or "70000", reads as 5432.
  t.port = ok && port > 0 && port < 65536 ? port : 5432;
  t.database = ini_.readString(section, QStringLiteral("database")).trimmed();
  t.user = ini_.readString(section, QStringLiteral("user")).trimmed();
  // Unlike rememberedPassword(), there is no clear-text fallback here: a value that does not
  // decode or unprotect leaves the password empty.
  const QByteArray sealed =
      QByteArray::fromBase64(ini_.readString(section, QStringLiteral("pwd")).toLatin1(),
                             QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!sealed.isEmpty()) {
    if (const auto plain = ProtectedData::unprotect(sealed)) t.password = QString::fromUtf8(*plain);
  }
  t.caFile = ini_.readString(section, QStringLiteral("cafile")).trimmed();
  t.desk = ini_.readString(section, QStringLiteral("desk")).trimmed();
  // The host name is filled in when the settings are read and is not written back.
  if (t.desk.isEmpty()) t.desk = QSysInfo::machineHostName();
  return t;
}

bool Config::setTeam(const TeamConfig& t) {
  QString sealedText;
  // The password is sealed before any key is written, so a failure to protect it leaves the
  // section untouched.
  if (!t.password.isEmpty()) {
    QString why;
    const QByteArray sealed = ProtectedData::protect(t.password.toUtf8(), &why);
    if (sealed.isEmpty()) {
      error_ = why.isEmpty() ? QStringLiteral("无法保护团队数据库的密码") : why;
      return false;
    }
    sealedText = QString::fromLatin1(sealed.toBase64());
  }
  const QString section = QStringLiteral("team");
  // Eight writes run in order, each one rewriting lumex.ini. They stop at the first failure, and
  // error_ then holds that failure's reason.
  return write(section, QStringLiteral("enabled"), t.enabled ? QStringLiteral("yes") : QStringLiteral("no")) &&
         write(section, QStringLiteral("host"), t.host.trimmed()) &&
         write(section, QStringLiteral("port"), QString::number(t.port)) &&
         write(section, QStringLiteral("database"), t.database.trimmed()) &&
         write(section, QStringLiteral("user"), t.user.trimmed()) &&
         write(section, QStringLiteral("pwd"), sealedText) &&
         write(section, QStringLiteral("cafile"), t.caFile.trimmed()) &&
         write(section, QStringLiteral("desk"), t.desk.trimmed());
}
