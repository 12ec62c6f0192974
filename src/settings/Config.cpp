#include "settings/Config.h"

#include "platform/InstallDir.h"
#include "platform/ProtectedData.h"
#include "settings/InstallSettings.h"

Config::Config() : ini_(InstallDir::dataFile(QStringLiteral("lumex.ini"))) {}

QString Config::cop() const {
  return ini_.readString(QStringLiteral("config"), QStringLiteral("cop"), InstallSettings::current().defaultCop());
}

QString Config::agentcode() const {
  return ini_.readString(QStringLiteral("config"), QStringLiteral("agentcode"), QStringLiteral("LUMEX"));
}

QString Config::reg() const {
  return ini_.readString(QStringLiteral("config"), QStringLiteral("reg"), QStringLiteral("no"));
}

bool Config::hideSignUp() const {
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
  if (stored.isEmpty()) return stored;
  const QByteArray sealed =
      QByteArray::fromBase64(stored.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!sealed.isEmpty()) {
    if (const auto plain = ProtectedData::unprotect(sealed)) return QString::fromUtf8(*plain);
  }
  return stored;  // clear text from an older installation
}

bool Config::write(const QString& section, const QString& key, const QString& value) {
  error_.clear();
  if (ini_.writeString(section, key, value)) return true;
  error_ = ini_.lastError();
  return false;
}

bool Config::setLasttxt(const QString& text) {
  qsizetype n = qMin(text.size(), kMaxLasttxt);
  if (n < text.size() && text.at(n - 1).isHighSurrogate()) --n;  // never half a character
  return write(QStringLiteral("config"), QStringLiteral("lasttxt"), text.left(n));
}

bool Config::confirmBeforeSend() const {
  return ini_.readString(QStringLiteral("send"), QStringLiteral("confirm"), QStringLiteral("yes")).trimmed() ==
         QStringLiteral("yes");
}

QString Config::confirmThreshold() const {
  return ini_.readString(QStringLiteral("send"), QStringLiteral("threshold"), QStringLiteral("100")).trimmed();
}

bool Config::setConfirmBeforeSend(bool on, const QString& threshold) {
  return write(QStringLiteral("send"), QStringLiteral("confirm"), on ? QStringLiteral("yes") : QStringLiteral("no")) &&
         write(QStringLiteral("send"), QStringLiteral("threshold"), threshold.trimmed());
}

bool Config::setUid(const QString& uid) {
  return write(QStringLiteral("login"), QStringLiteral("uid"), uid);
}

bool Config::setRememberedPassword(const QString& password) {
  QString value;
  if (!password.isEmpty()) {
    QString why;
    const QByteArray sealed = ProtectedData::protect(password.toUtf8(), &why);
    if (sealed.isEmpty()) {
      // Never fall back to storing the password in the clear.
      error_ = why.isEmpty() ? QStringLiteral("无法保护要记住的密码") : why;
      return false;
    }
    value = QString::fromLatin1(sealed.toBase64());
  }
  return write(QStringLiteral("login"), QStringLiteral("pwd"), value);
}
