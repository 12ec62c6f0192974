#pragma once
// Protects small secrets (the remembered password) for the current user:
// libsodium's secretbox with a random per-user key kept in a key file that
// only the user can read (mode 0600).
#include <QByteArray>
#include <QString>

#include <optional>

namespace ProtectedData {
// Nonce followed by the sealed bytes; empty on failure, and then, when `error` is given,
// what went wrong for the user, naming the key file (e.g. it cannot be written).
QByteArray protect(const QByteArray& plain, QString* error = nullptr);
// The plain bytes, or nothing when `sealed` was not made by protect() with
// this user's key (wrong key, damaged, too short).
std::optional<QByteArray> unprotect(const QByteArray& sealed);
// Key file in use: the per-user configuration directory, or the one set here
// (tests). Empty restores the default.
QString keyFilePath();
void setKeyFilePath(const QString& path);
}  // namespace ProtectedData
