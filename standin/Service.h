#pragma once
// The rules of the stand-in messaging service, apart from HTTP and SOAP: accounts, billing,
// the SMS gateway, queued replies, voice/fax/MMS tasks whose records appear over time.
// Every public member takes the service's lock, so handlers on several threads are safe.
#include <QJsonArray>
#include <QJsonObject>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Codec.h"
#include "Store.h"

namespace standin {

struct ServiceOptions {
  // Delay between the records of one voice or fax task: the first record is due one
  // interval after the task was accepted, the next one interval later, and so on.
  std::int64_t progressMs = 3000;
};

class Service {
 public:
  Service(Store& store, ServiceOptions options);

  void createDemoAccount();
  static Account demoAccount();

  // Plain pages. Every result is UTF-8 text; the HTTP layer encodes it.
  std::string login(const std::string& uid, const std::string& pwd, const std::string& soapUrl);
  std::string signUp(const Params& query);
  std::string balance(const std::string& uid, const std::string& pwd);
  std::string changePassword(const std::string& uid, const std::string& pwd, const std::string& newPwd);
  std::string gateway(const std::string& id, const std::string& pwd, const std::string& to, const std::string& content,
                      const std::string& time);
  std::string fetchReplies(const std::string& id, const std::string& pwd);
  std::string callback(const std::string& id, const std::string& pwd, const std::string& from, const std::string& to);
  std::string taskLog(const std::string& kind, const std::string& uid, const std::string& pwd, const std::string& snum);
  std::string news();
  std::string updateText();

  // SOAP operations (Service1Soap), each answering one string.
  std::string getUserInfo(const std::string& uid, const std::string& pwd);
  std::string sendVoice(const std::string& uid, const std::string& pwd, const std::string& vto, const std::string& vtxt,
                        const std::string& mode, const std::string& fileBytes, const std::string& svrno);
  std::string sendMms(const std::string& uid, const std::string& pwd, const std::string& mobno,
                      const std::string& title, const std::string& content, const std::string& bytes,
                      const std::string& fileName);
  std::string sendFax(const std::string& uid, const std::string& pwd, const std::string& faxno, const std::string& men,
                      const std::string& title, const std::string& bytes, const std::string& fileName);
  std::string registerUser(const std::string& uid, const std::string& pwd, const std::string& agentCode,
                           const std::string& coName, const std::string& linkMan, const std::string& mob);
  std::string messageInfo(const std::string& snum);
  std::string records(const std::string& kind, const std::string& uid, const std::string& pwd, const std::string& num,
                      const std::string& startDate, const std::string& endDate);
  std::string messageRecords(const std::string& uid, const std::string& pwd, const std::string& num,
                             const std::string& startDate, const std::string& endDate);

  // Test hooks (/_admin/). Errors come back as text in *error.
  bool adminPutAccount(const QJsonObject& o, QString* error);
  std::optional<QJsonObject> adminAccount(const std::string& uid);
  bool adminQueueReply(const QJsonObject& o, QString* error);
  bool adminAddRecord(const QJsonObject& o, QString* error);
  QJsonArray adminSms(const std::string& uid);
  QJsonArray adminTasks(const std::string& uid);
  void setUpdateText(const std::string& text);
  void setNews(const std::string& text);
  void setKeywords(const std::vector<std::string>& words);
  void setMaintenance(bool on) { maintenance_ = on; }
  bool maintenance() const { return maintenance_; }

 private:
  // "" when uid and pwd name an account (filled into *account); otherwise the failure code:
  // "-04" empty values, "-02" unknown account, "-03" wrong password. With soapCodes an unknown
  // account also answers "-03" (the SOAP interface knows no "-02").
  std::string authenticate(const std::string& uid, const std::string& pwd, Account* account, bool soapCodes = false);
  std::string registerAccount(const Account& a, const Contact& c);
  std::string sendSms(const Account& a, const std::vector<std::string>& numbers, const std::string& content,
                      const std::string& time);
  void scheduleRecords(const std::string& kind, const Account& a, const std::string& snum,
                       const std::vector<std::string>& numbers, Money unitPrice);
  std::vector<std::string> keywords();

  Store& store_;
  ServiceOptions options_;
  std::mutex mutex_;
  std::atomic<bool> maintenance_{false};
};

}  // namespace standin
