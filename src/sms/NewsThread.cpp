/*
 * Runs the news fetch on its own thread: run() waits, reads the page, turns its breaks into lines
 * and always ends by emitting news().
 */
#include "sms/NewsThread.h"

#include <exception>

#include "platform/Clock.h"
#include "service/HttpClient.h"
#include "settings/InstallSettings.h"

load_http_new_Thread::load_http_new_Thread(const QString& url, QObject* parent) : QThread(parent), url_(url) {
  if (url_.isEmpty()) url_ = InstallSettings::current().serviceBaseUrl + QStringLiteral("/softnews.htm");
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

QString load_http_new_Thread::newsText(const QString& body) {
  QString text = body;
  text.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
  return text;
}

QString load_http_new_Thread::failureLine() {
  return QStringLiteral("无法连接消息服务器，请重新登录！");
}

void load_http_new_Thread::run() {
  QString text;
  try {
    Clock::instance().sleep(kDelayMs);
    text = newsText(HttpGetText(url_));
  } catch (const std::exception&) {
    text = failureLine();
  }
  Q_EMIT news(text);
}
