#pragma once
// The key of an encrypted database file, derived from its password once per run.
//
// The library stretches a password into the file's key with 64,000 rounds of
// PBKDF2-HMAC-SHA1 over the 16-byte salt at the head of the file: tens of milliseconds
// each time a connection opens. Here the stretching is done once per password and salt
// and the result kept in this process's memory (never written anywhere); every
// connection then hands the library the finished key in its raw form
// "x'<key><salt>'". The files stay exactly as before: the same password opens them in
// any program that takes it. A new file (or a compaction copy) keyed this way gets the
// salt named in the raw form, so a copy made from a file shares that file's salt and key.
#include <QByteArray>
#include <QString>

namespace DatabaseKey {

constexpr int kSaltSize = 16;
constexpr int kKeySize = 32;
constexpr int kRounds = 64000;

// The salt at the head of the file at `path`: empty when the file is missing or shorter
// than a salt (a file still to be written).
QByteArray saltOf(const QString& path);

// A fresh random salt for a new file.
QByteArray newSalt();

// What the library is keyed with for a file with `salt` and `password`: the raw form
// "x'<64 hex><32 hex>'", stretched at the first call for this password and salt and taken
// from memory afterwards. A password that is itself a raw key is returned unchanged.
QByteArray rawKey(const QByteArray& password, const QByteArray& salt);

// Whether `key` is already a raw key the library takes as it is.
bool isRawKey(const QByteArray& key);

// How many times this process stretched a password (tests).
int derivations();
// Forgets every key kept, as a new run would start (tests).
void forgetAll();

}  // namespace DatabaseKey
