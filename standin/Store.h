#pragma once
// The stand-in service's own state: accounts, stored SMS, queued replies, tasks and their
// records, settings. Plain SQLite (the SQLCipher library, no key), one connection. Not
// synchronised: the Service holds its lock around every use.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Codec.h"

struct sqlite3;

namespace standin {

struct Account {
  std::string uid;
  std::string pwd;
  Money balance = 0;
  Money smsPrice = 0;
  Money mmsPrice = 0;
  Money voicePrice = 0;
  Money faxPrice = 0;
  int charsPerSms = 70;
  bool timedSms = true;
  bool mms = true;
  bool fax = true;
  std::string agentcode;
};

struct Contact {
  std::string mob, coname, linkman, tel, email, addr;
};

struct StoredSms {
  std::int64_t id = 0;
  std::string mobno, content, sendTime, created;
  int segments = 1;
};

struct Reply {
  std::string mobno, msg, msp, time;
};

struct Task {
  std::string snum, kind, uid;  // kind: "voice", "fax", "mms", "call"
  int count = 0;
  Money cost = 0;
  std::string numbers, title, content, fileName, mode;
  std::int64_t fileSize = 0;
  std::string created;
};

struct TaskRecord {
  std::int64_t id = 0;
  std::string kind, uid, snum, number;
  int duration = 0;
  Money charge = 0;
  std::string status;
  std::int64_t dueMs = 0;
};

class Store {
 public:
  Store() = default;
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // ":memory:" or a file path. False with *error filled when the database cannot be opened.
  bool open(const std::string& path, std::string* error);

  std::optional<Account> account(const std::string& uid);
  void putAccount(const Account& a);                       // creates or replaces
  bool insertAccount(const Account& a, const Contact& c);  // false when the name is taken
  void setPassword(const std::string& uid, const std::string& pwd);
  void addToBalance(const std::string& uid, Money delta);

  void insertSms(const std::string& uid, const std::vector<std::string>& numbers, const std::string& content,
                 int segments, const std::string& sendTime);
  std::int64_t smsCount(const std::string& uid);
  std::vector<StoredSms> sms(const std::string& uid);

  void queueReply(const std::string& uid, const Reply& r);
  std::vector<Reply> takeReplies(const std::string& uid);  // each reply is handed out once

  std::string nextTaskNumber();
  void insertTask(const Task& t);
  std::optional<Task> task(const std::string& snum);
  std::vector<Task> tasks(const std::string& uid);

  void insertRecord(const TaskRecord& r);
  // Records of the task that are due; with consume, only those not handed out yet, which are
  // then marked as handed out.
  std::vector<TaskRecord> dueRecords(const std::string& kind, const std::string& uid, const std::string& snum,
                                     std::int64_t nowMs, bool consume);

  std::string setting(const std::string& key, const std::string& fallback);
  void setSetting(const std::string& key, const std::string& value);

  void begin();
  void commit();

 private:
  void exec(const char* sql);
  sqlite3* db_ = nullptr;
};

}  // namespace standin
