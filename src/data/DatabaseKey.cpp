/*
 * Turns a password and a file's salt into the library's raw key with PBKDF2-HMAC-SHA1, keeping
 * each result in a mutex-guarded map so that each password and salt pair is stretched once per
 * process.
 */
#include "data/DatabaseKey.h"

#include <QFile>
#include <QMutex>

#include <openssl/evp.h>
#include <sodium.h>

#include <atomic>
#include <map>
#include <utility>

namespace DatabaseKey {

namespace {

QMutex mutex;
// (password, salt) -> raw key; lives as long as the process.
std::map<std::pair<QByteArray, QByteArray>, QByteArray> kept;
// Counts successful stretchings; atomic, so derivations() reads it without the mutex.
std::atomic<int> stretched{0};

bool isHex(QByteArrayView text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace

QByteArray saltOf(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray salt = f.read(kSaltSize);
  return salt.size() == kSaltSize ? salt : QByteArray();
}

QByteArray newSalt() {
  if (sodium_init() < 0) return {};
  QByteArray salt(kSaltSize, Qt::Uninitialized);
  randombytes_buf(salt.data(), size_t(salt.size()));
  return salt;
}

bool isRawKey(const QByteArray& key) {
  // The library's own test: x'...' around 64 hex digits (the key) or 96 (key and salt).
  const qsizetype digits = key.size() - 3;
  return (digits == kKeySize * 2 || digits == (kKeySize + kSaltSize) * 2) &&
         (key.startsWith("x'") || key.startsWith("X'")) && key.endsWith('\'') && isHex(key.mid(2, digits));
}

QByteArray rawKey(const QByteArray& password, const QByteArray& salt) {
  // A salt of another size, such as the empty salt saltOf gives for a missing file, hands back the
  // password unchanged.
  if (isRawKey(password) || salt.size() != kSaltSize) return password;
  QMutexLocker lock(&mutex);
  // The lookup inserts an empty entry; empty means not derived yet, so a failed derivation is
  // tried again next call.
  auto& key = kept[{password, salt}];
  if (key.isEmpty()) {
    unsigned char out[kKeySize];
    if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()),
                               reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), kRounds,
                               kKeySize, out) != 1)
      return password;  // the library stretches it itself then
    ++stretched;
    key = "x'" + QByteArray(reinterpret_cast<const char*>(out), kKeySize).toHex() + salt.toHex() + "'";
    sodium_memzero(out, sizeof out);
  }
  return key;
}

int derivations() {
  return stretched.load();
}

void forgetAll() {
  QMutexLocker lock(&mutex);
  for (auto& [k, v] : kept) sodium_memzero(v.data(), size_t(v.size()));
  kept.clear();
}

}  // namespace DatabaseKey
