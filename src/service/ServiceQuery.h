#pragma once
// Builds the address of one service page with its query: base + path, "?", then
// key=value pairs joined by "&" in the order they were added. Every value is
// percent-encoded as GBK bytes (GbkFormEncode), so a "&", "#", "%", "+" or blank typed
// into an account, password or number cannot change the request; the service decodes
// them back to the same values. Keys are fixed names and go as they are.
//
//   ServiceQuery(base, "/webservice/public/softlogin.asp").add("uid", uid).add("pwd", pwd)
//       .add("proid", "1").url()
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class ServiceQuery {
 public:
  ServiceQuery(const QString& base, const QString& path);

  ServiceQuery& add(const QString& key, const QString& value);

  // The full address; without any pair, base + path alone.
  QString url() const;
  // The query part alone (no "?").
  QString query() const;

 private:
  QString address_;
  QList<QPair<QString, QByteArray>> pairs_;
};
