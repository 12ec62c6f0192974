#pragma once
// The program's settings file "lumex.ini": branding keys read at start, the
// remembered login and the last message text. The remembered password is
// kept protected for the current user (Base64 of the protected bytes); a
// value that does not unprotect is a clear-text password of an older
// installation and is used as it is.
#include <QString>

#include "settings/IniFile.h"

class Config {
 public:
  // "lumex.ini" of the installation's data directory.
  Config();
  explicit Config(const QString& path) : ini_(path) {}

  QString cop() const;        // [config] cop: title text
  QString agentcode() const;  // [config] agentcode, default "LUMEX"
  QString reg() const;        // [config] reg, default "no"
  // The sign-up button is hidden when "reg", trimmed, is exactly "yes".
  bool hideSignUp() const;
  QString lasttxt() const;  // [config] lasttxt
  QString uid() const;      // [login] uid
  QString loginbg() const;  // [ui] loginbg, default "loginbg.bmp"
  // [optout] words: the reply texts that put their sender on the opt-out list,
  // separated by ","; default "TD,T,退订,退,N,0000".
  QString unsubscribeWords() const;
  // [send] confirm: "yes" asks before a send task whose cost reaches [send] threshold
  // (yuan); off by default.
  bool confirmBeforeSend() const;
  QString confirmThreshold() const;  // default "100"
  // [login] pwd, unprotected; a legacy clear-text value comes back unchanged.
  QString rememberedPassword() const;

  // [team]: the shared team database several desks use instead of the local file for the
  // address book, phrases, opt-out list and copies of sent rows. Off unless enabled=yes.
  // The password is kept protected like the remembered login password; a value that does
  // not unprotect reads as no password (it was never written in the clear).
  struct TeamConfig {
    bool enabled = false;
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    QString caFile;  // certificates to check the server's against; empty: the system's
    QString desk;    // this desk's name on its changes; empty: the computer's name
  };
  TeamConfig team() const;
  // Writes every field; false (lastError()) when the file cannot be written or the password
  // cannot be protected; the password is then not written at all.
  bool setTeam(const TeamConfig& team);

  // Writes return false when the file cannot be written, or the password cannot be
  // protected; lastError() then names the file and the reason, for the user.
  // The text kept for the next start is cut at kMaxLasttxt characters: an SMS task's
  // text is far shorter, and a text pasted by mistake must not grow lumex.ini.
  static constexpr qsizetype kMaxLasttxt = 10000;
  bool setLasttxt(const QString& text);
  bool setUid(const QString& uid);
  bool setConfirmBeforeSend(bool on, const QString& threshold);
  // Protects and stores `password`; the empty text forgets it.
  bool setRememberedPassword(const QString& password);

  QString lastError() const { return error_; }
  IniFile& ini() { return ini_; }

 private:
  bool write(const QString& section, const QString& key, const QString& value);

  IniFile ini_;
  QString error_;
};
