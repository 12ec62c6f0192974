#pragma once
// The HTTP face of the stand-in service (cpp-httplib): the plain pages, /Service.asmx, the
// web site's files, the recorded request log, injected failures and the /_admin/ test hooks.
#include <memory>
#include <string>

namespace standin {

class Service;

struct FrontOptions {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string soapUrl;  // login field 7; empty: http://HOST:PORT/Service.asmx
  std::string logPath;  // empty: stderr
  // Refuse every request that differs from the client's wire form (Strict.h) with 400.
  bool strict = false;
};

class HttpFront {
 public:
  HttpFront(Service& service, FrontOptions options);
  ~HttpFront();
  // Binds the listening socket; the port bound, or -1.
  int bind();
  // Serves until stop(); false when serving failed.
  bool listen();
  void stop();
  bool isRunning() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace standin
