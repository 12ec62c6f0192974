// Runs one SMS task against a gateway the way the program does, in a process of its own
// that a test can kill at any moment: the installation directory, the gateway address,
// the account, its password and how many numbers (13800000000 on) are given on the
// command line. It prints "progress DONE TOTAL" after the checks and after every batch,
// each progress line of the task as "line TEXT", and "ended" at the end. With
// "--hold DONE" (repeatable) it stops after that progress line, prints "hold DONE" and
// goes on only when a line arrives on its standard input. "--pause MS" sets the task's
// pause after each batch (1000 unless given; the pause itself takes no time here).
// "--personal" gives every number a text of its own ("尊敬的客户N，您好"), one post each.
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

#include "data/DatabaseMaintenance.h"
#include "platform/Clock.h"
#include "platform/InstallDir.h"
#include "settings/InstallSettings.h"
#include "sms/SendEngine.h"

namespace {

// The pauses between batches cost the test nothing.
class NoPauseClock : public SystemClock {
 public:
  void sleep(int) override {}
};

void say(const QString& text) {
  std::fputs((text + u'\n').toUtf8().constData(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QList<int> holds;
  for (qsizetype i = args.indexOf(QStringLiteral("--hold")); i >= 0; i = args.indexOf(QStringLiteral("--hold"))) {
    holds << args.value(i + 1).toInt();
    args.remove(i, 2);
  }
  const bool personal = args.removeAll(QStringLiteral("--personal")) > 0;
  int pauseMs = 1000;
  if (const qsizetype i = args.indexOf(QStringLiteral("--pause")); i >= 0) {
    pauseMs = args.value(i + 1).toInt();
    args.remove(i, 2);
  }
  if (args.size() != 5) {
    say(QStringLiteral("usage: sms_task_child DIR GATEWAY ACCOUNT PASSWORD COUNT [--hold DONE]... [--pause MS]"));
    return 2;
  }
  InstallDir::setPath(args[0]);
  InstallSettings::reload();
  DbMaintenance::openAtStartup();
  NoPauseClock clock;
  Clock::setInstance(&clock);

  const int count = args[4].toInt();
  QStringList numbers;
  for (int i = 0; i < count; ++i) numbers << QString::number(13800000000LL + i);
  SendTaskInput in;
  in.account = args[2];
  in.password = args[3];
  in.numbersText = numbers.join(u'\n');
  if (personal) {
    for (int i = 0; i < count; ++i)
      in.groups.push_back(TextGroup{QStringLiteral("尊敬的客户%1，您好").arg(i), {numbers[i]}, 1});
    in.onceEach = true;
  }
  in.messageText = QStringLiteral("journal test");
  in.numberCount = count;
  in.balance = QStringLiteral("1000000");
  in.price = QStringLiteral("0.08");
  in.gatewayUrl = args[1];
  in.timeouts = HttpTimeouts{2000, 60000};
  in.pauseMs = pauseMs;

  SendsmsThread task(in);
  QObject::connect(&task, &SendsmsThread::line, &app, [](const QString& l) { say(QStringLiteral("line ") + l); });
  QObject::connect(&task, &SendsmsThread::progress, &app, [&holds](int done, int total, qint64, qint64) {
    say(QStringLiteral("progress %1 %2").arg(done).arg(total));
    if (!holds.contains(done)) return;
    say(QStringLiteral("hold %1").arg(done));
    std::string reply;
    std::getline(std::cin, reply);
  });
  task.execute();
  say(QStringLiteral("ended"));
  Clock::setInstance(nullptr);
  return 0;
}
