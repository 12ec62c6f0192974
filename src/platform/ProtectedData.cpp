/*
 * Seals small secrets with libsodium secretbox under a per-user random key. userKey() reads the
 * key file; only protect() lets it create a missing one, written through PrivateFile. unprotect()
 * never creates a key, so with no key file it yields nothing. A sealed value is the nonce, then
 * the MAC, then a ciphertext as long as the plain text. The key path is a mutex-guarded override
 * or a file in the generic configuration location.
 */
#include "platform/ProtectedData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <sodium.h>

#include "platform/PrivateFile.h"

namespace {
QMutex mutex;
QString overrideKeyPath;

QString defaultKeyPath() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.config");
  return dir + QStringLiteral("/comVesko/user.key");
}

QString keyFileError(const QString& path, const QString& reason) {
  return QStringLiteral("无法保存密码密钥文件“%1”：%2").arg(QDir::toNativeSeparators(path), reason);
}

// Reads the user's key, creating it (mode 0600) when it does not exist yet. A failure
// leaves its reason in `error` (when given).
std::optional<QByteArray> userKey(bool create, QString* error = nullptr) {
  auto fail = [error](const QString& why) -> std::optional<QByteArray> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (sodium_init() < 0) return fail(QStringLiteral("加密库无法初始化"));
  const QString path = ProtectedData::keyFilePath();
  QFile f(path);
  if (f.open(QIODevice::ReadOnly)) {
    QByteArray key = f.readAll();
    // A key of any other length is refused rather than cut or padded. A damaged file therefore
    // makes both protect() and unprotect() fail instead of sealing under a different key.
    if (key.size() == crypto_secretbox_KEYBYTES) return key;
    return fail(QStringLiteral("密码密钥文件“%1”已损坏：长度为 %2 字节，应为 %3 字节")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(key.size())
                    .arg(crypto_secretbox_KEYBYTES));
  }
  // With create false, an absent or unreadable file gives nothing and leaves `error` untouched.
  if (!create) return std::nullopt;
  // A folder that cannot be made shows again, with its reason, when the file is opened.
  PrivateFiles::makeFolder(QFileInfo(path).absolutePath());
  QByteArray key(crypto_secretbox_KEYBYTES, '\0');
  randombytes_buf(key.data(), static_cast<size_t>(key.size()));
  PrivateFile out(path);  // mode 0600, whole or not at all
  // PrivateFile writes whole or not at all, so a failure leaves no partial key file. The message
  // names the path and the system's reason.
  if (!out.open() || !out.write(key) || !out.commit()) return fail(keyFileError(path, out.errorString()));
  return key;
}
}  // namespace

namespace ProtectedData {

QString keyFilePath() {
  QMutexLocker lock(&mutex);
  return overrideKeyPath.isEmpty() ? defaultKeyPath() : overrideKeyPath;
}

void setKeyFilePath(const QString& path) {
  QMutexLocker lock(&mutex);
  overrideKeyPath = path;
}

QByteArray protect(const QByteArray& plain, QString* error) {
  const auto key = userKey(true, error);
  if (!key) return {};
  // A 10-byte password gives 24 (nonce) + 16 (MAC) + 10 = 50 bytes. The nonce fills the front, and
  // crypto_secretbox_easy writes the MAC and the ciphertext right after it.
  QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.constData()),
                        static_cast<unsigned long long>(plain.size()), nonce,
                        reinterpret_cast<const unsigned char*>(key->constData()));
  return out;
}

std::optional<QByteArray> unprotect(const QByteArray& sealed) {
  // Checking the minimum size first keeps the subtractions below from going negative.
  if (sealed.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)) return std::nullopt;
  const auto key = userKey(false);
  if (!key) return std::nullopt;
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
  const auto* cipher = nonce + crypto_secretbox_NONCEBYTES;
  const auto cipherLen = static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES);
  QByteArray plain(qsizetype(cipherLen - crypto_secretbox_MACBYTES), '\0');
  // A nonzero result means the MAC did not verify: a wrong key or changed bytes.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), cipher, cipherLen, nonce,
                                 reinterpret_cast<const unsigned char*>(key->constData())) != 0)
    return std::nullopt;
  return plain;
}

}  // namespace ProtectedData
