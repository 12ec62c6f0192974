// standin: a stand-in for the online messaging service, for tests and local runs.
//   standin [--port N] [--host ADDR] [--db FILE] [--demo] [--soap-url URL] [--log FILE]
//           [--progress-ms N] [--strict]
// Prints "standin listening on HOST:PORT" once it accepts connections and serves until
// SIGTERM or SIGINT.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "HttpFront.h"
#include "Service.h"
#include "Store.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: standin [--port N] [--host ADDR] [--db FILE] [--demo] [--soap-url URL] [--log FILE] "
               "[--progress-ms N] [--strict]\n"
               "  --port N         port to listen on; 0 picks a free one (default 0)\n"
               "  --host ADDR      address to listen on (default 127.0.0.1)\n"
               "  --db FILE        state database (default: in memory)\n"
               "  --demo           create the demo account (demo / demo2026)\n"
               "  --soap-url URL   SOAP endpoint announced by the login page\n"
               "  --log FILE       request log (default: standard error)\n"
               "  --progress-ms N  time between the records of a voice or fax task (default 3000)\n"
               "  --strict         refuse (400) every request that differs from the client's wire form\n");
}

bool parseInt(const char* text, long min, long max, long* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < min || v > max) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  standin::FrontOptions front;
  standin::ServiceOptions serviceOptions;
  std::string dbPath = ":memory:";
  bool demo = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    long n = 0;
    if (a == "--demo") {
      demo = true;
    } else if (a == "--strict") {
      front.strict = true;
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else if (a == "--port" && hasValue && parseInt(argv[i + 1], 0, 65535, &n)) {
      front.port = int(n);
      ++i;
    } else if (a == "--progress-ms" && hasValue && parseInt(argv[i + 1], 0, 86400000, &n)) {
      serviceOptions.progressMs = n;
      ++i;
    } else if (a == "--host" && hasValue) {
      front.host = argv[++i];
    } else if (a == "--db" && hasValue) {
      dbPath = argv[++i];
    } else if (a == "--soap-url" && hasValue) {
      front.soapUrl = argv[++i];
    } else if (a == "--log" && hasValue) {
      front.logPath = argv[++i];
    } else {
      std::fprintf(stderr, "standin: bad argument: %s\n", a.c_str());
      usage();
      return 2;
    }
  }

  // SIGTERM and SIGINT are taken by a waiting thread, which stops the server; a write to a
  // connection the client closed must not end the process.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  standin::Store store;
  std::string error;
  if (!store.open(dbPath, &error)) {
    std::fprintf(stderr, "standin: cannot open %s: %s\n", dbPath.c_str(), error.c_str());
    return 1;
  }
  standin::Service service(store, serviceOptions);
  if (demo) service.createDemoAccount();

  standin::HttpFront http(service, front);
  const int port = http.bind();
  if (port <= 0) {
    std::fprintf(stderr, "standin: cannot listen on %s:%d\n", front.host.c_str(), front.port);
    return 1;
  }

  // A signal that comes before the server runs is kept until it does, then stops it.
  std::atomic<bool> listenEnded{false};
  std::thread signalWaiter([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    while (!listenEnded && !http.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    http.stop();
  });

  std::cout << "standin listening on " << front.host << ":" << port << std::endl;
  const bool served = http.listen();
  // Reached after a signal (the waiter stopped the server) or a failure of the server; in the
  // second case the waiter still waits and is woken so that it can be joined.
  listenEnded = true;
  pthread_kill(signalWaiter.native_handle(), SIGTERM);
  signalWaiter.join();
  return served ? 0 : 1;
}
