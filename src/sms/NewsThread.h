#pragma once
// The news fetch of the compose pane (`load_http_new_Thread`): waits a second, reads the
// service's news page and hands its text to the pane, which appends it to the news box.
// One worker per showing or refresh; it frees itself when done and touches no widget.
#include <QString>
#include <QThread>

class load_http_new_Thread : public QThread {
  Q_OBJECT
 public:
  static constexpr int kDelayMs = 1000;

  // `url` is the news page; ServiceBaseUrl + "/softnews.htm" when empty.
  explicit load_http_new_Thread(const QString& url = QString(), QObject* parent = nullptr);

  // The page's body as the news box shows it: every "<br>" a line break, nothing else
  // touched.
  static QString newsText(const QString& body);
  // The line shown instead when fetching or showing fails.
  static QString failureLine();

 Q_SIGNALS:
  // The text to append to the news box (the news, or the failure line).
  void news(const QString& text);

 protected:
  void run() override;

 private:
  QString url_;
};
