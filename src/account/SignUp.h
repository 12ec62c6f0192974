#pragma once
// Account sign-up: the local checks of the sign-up dialog, the request to the
// sign-up page and what its reply means. The window reads its boxes into a
// SignUpForm and shows the outcome.
#include <QString>

#include "account/Notice.h"

class Session;

// The well-known weak passwords, kept as one text: a password that occurs
// anywhere in it (any piece, commas included) is too simple.
inline constexpr char16_t kWeakPasswordList[] =
    u"123456,654321,111111,222222,333333,777777,asdfasdf,888888,555555,123123,123321,88889999,666666,444444,000000,"
    u"123456789";
bool IsWeakPassword(const QString& password);

struct SignUpForm {
  QString auid;     // account
  QString apwd;     // password
  QString arpwd;    // password again
  QString coname;   // company
  QString linkman;  // contact person
  QString mob;      // mobile number
  QString tel;
  QString email;
  QString addr;
  QString agentcode;
};

struct SignUpOutcome {
  Notices notices;
  QString focus;            // objectName of the box to focus; empty: leave the focus
  bool registered = false;  // the account exists now: fill the login boxes, close the dialog
  QString account;          // the new account and password when registered
  QString password;
};

// The local checks, in order; the first that fails gives its box and focus.
// An outcome without notices means every check passed.
SignUpOutcome CheckSignUp(const SignUpForm& form);
// The sign-up page's address for the (trimmed) values of the form.
QString SignUpUrl(const SignUpForm& form);
// Checks, then asks the sign-up page and applies its reply.
SignUpOutcome SignUp(const SignUpForm& form, Session& session);
// What the sign-up page's reply means; on "000" the Session takes the new
// account and password.
SignUpOutcome ApplySignUpReply(const QString& reply, const SignUpForm& form, Session& session);
