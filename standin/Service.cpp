/*
 * Implements the accounts, messaging, voice, fax and MMS operations behind the plain pages and the
 * SOAP calls, plus the JSON test hooks, on top of Store. Each public operation takes mutex_,
 * answers "-09" while maintenance is on, checks the caller with authenticate(), validates its
 * inputs and returns a code string or its reply text. Operations that debit the balance do their
 * writes inside store_.begin()/commit(). Voice and fax tasks also get per-number records scheduled
 * at progressMs intervals; their outcomes and charges come from a hash of the number. Helpers such
 * as registerAccount, sendSms, scheduleRecords and keywords take no lock, and their shown callers
 * hold mutex_.
 */
#include "Service.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace standin {
namespace {

// One gateway post may name at most this many recipients; sendSms answers "-04" above it.
constexpr int kMaxNumbersPerPost = 5000;
// Callback requests need at least ten money units on the balance.
constexpr Money kCallbackMinimumBalance = 10 * kMoneyUnit;

const char* const kWeakPasswords[] = {"123456",   "654321", "111111", "222222",   "333333", "777777",
                                      "asdfasdf", "888888", "555555", "123123",   "123321", "88889999",
                                      "666666",   "444444", "000000", "123456789"};

const char* const kDefaultNews =
    "尊敬的用户您好，欢迎使用短信群发平台！<br>"
    "公告：短信通道运行正常，节假日发送高峰请耐心等候。<br>"
    "温馨提示：请勿发送违规内容，违规关键字会被网关拒绝。";

const char* const kDefaultUpdate = "vesko\r\nversion=4.4.0.0";
const char* const kDefaultKeywords = "代开发票\n六合彩\n赌博\n枪支";

// Any password shorter than six UTF-16 units is weak. That test comes first, so pwd.front() below
// is never read from an empty string.
bool isWeakPassword(const std::string& pwd) {
  if (utf16Length(pwd) < 6) return true;
  for (const char* w : kWeakPasswords)
    if (pwd == w) return true;
  // A password made of one repeated character, such as "aaaaaaa", is also weak.
  return std::all_of(pwd.begin(), pwd.end(), [&](char c) { return c == pwd.front(); });
}

// Empty strings are not digits, so an empty item never passes isNumber.
bool allDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The bounds are byte counts, which equal digit counts once allDigits holds.
bool isNumber(const std::string& s, size_t minLen, size_t maxLen) {
  return allDigits(s) && s.size() >= minLen && s.size() <= maxLen;
}

// Comma-separated numbers with empty items (blank lines on the client) dropped. False when
// an item is not a number of the allowed length.
bool parseNumbers(const std::string& list, size_t minLen, size_t maxLen, std::vector<std::string>* out) {
  // Out is cleared first, and on failure it keeps the numbers parsed so far. For example
  // "13800000000, ,13900000000" gives two numbers, while a 9-digit item fails with minLen 10.
  out->clear();
  for (const std::string& raw : split(list, ',')) {
    const std::string n = trim(raw);
    if (n.empty()) continue;
    if (!isNumber(n, minLen, maxLen)) return false;
    out->push_back(n);
  }
  return true;
}

// Fax lists: a number starts with the area code's 0; a short item of digits after a number
// is that number's extension ("01088886666,801" is one fax line with extension 801).
bool parseFaxNumbers(const std::string& list, std::vector<std::string>* out) {
  out->clear();
  for (const std::string& raw : split(list, ',')) {
    const std::string n = trim(raw);
    if (n.empty()) continue;
    if (!allDigits(n)) return false;
    // Items of 7 or more digits that start with 0 open a line. Items of up to 6 digits attach to
    // the line before them, and anything else fails, including a short item at the start.
    if (n.size() >= 7 && n[0] == '0') {
      out->push_back(n);
    } else if (n.size() <= 6 && !out->empty() && out->back().find(',') == std::string::npos) {
      out->back() += "," + n;
    } else {
      return false;
    }
  }
  return true;
}

std::int64_t nowMs() {
  return QDateTime::currentMSecsSinceEpoch();
}

// The text uses local time, the same zone the log lines use.
std::string timeText(std::int64_t ms) {
  return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

std::string nowText() {
  return timeText(nowMs());
}

// Schedule and reply times in their common forms; invalid when none fits.
QDateTime parseTime(const std::string& text) {
  // The text is trimmed, and the formats are tried in order; the first one that gives a valid time
  // wins. Text matching none gives an invalid QDateTime, which sendSms answers with "-04".
  const QString t = QString::fromStdString(trim(text));
  for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-M-d H:mm:ss", "yyyy/M/d H:mm:ss", "yyyy-MM-dd HH:mm",
                        "yyyy-M-d H:mm", "yyyy/M/d H:mm", "yyyy-MM-ddTHH:mm:ss"}) {
    const QDateTime d = QDateTime::fromString(t, QString::fromLatin1(f));
    if (d.isValid()) return d;
  }
  return {};
}

QString q(const std::string& s) {
  return QString::fromStdString(s);
}
std::string s(const QString& q) {
  return q.toStdString();
}

// Messages billed for one recipient: up to the account's limit one message; a longer text is
// cut into parts of 67 characters (or of the limit when that is smaller).
int segmentsFor(const std::string& content, int limit) {
  // A limit of zero or less counts as 70. With limit 70, 70 characters make 1 message, 71 make
  // (70/67)+1 = 2, and 140 make 3. With limit 60 parts are 60 long, so 121 characters make 3.
  const long c = long(utf16Length(content));
  if (limit <= 0) limit = 70;
  if (c <= limit) return 1;
  const long part = limit > 67 ? 67 : limit;
  return int((c - 1) / part + 1);
}

unsigned digitHash(const std::string& number) {
  // Unsigned arithmetic wraps without error. The same number always hashes alike, so its simulated
  // outcome repeats on every run.
  unsigned h = 0;
  for (char c : number) h = h * 31 + unsigned(c);
  return h;
}

// A missing or null key gives the fallback. Numbers and numeric strings are converted. Anything
// else clears *ok, which is never set back to true, so several calls can share one flag and be
// checked once.
Money moneyField(const QJsonObject& o, const char* key, Money fallback, bool* ok) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return fallback;
  if (v.isDouble()) return moneyFromDouble(v.toDouble());
  if (v.isString()) {
    bool good = false;
    const double d = v.toString().trimmed().toDouble(&good);
    if (good) return moneyFromDouble(d);
  }
  *ok = false;
  return fallback;
}

// Among strings only "true" in any case counts as true, so "yes" gives false rather than the
// fallback. Other types give the fallback.
bool boolField(const QJsonObject& o, const char* key, bool fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isBool()) return v.toBool();
  if (v.isDouble()) return v.toDouble() != 0;
  if (v.isString()) return v.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  return fallback;
}

}  // namespace

Service::Service(Store& store, ServiceOptions options) : store_(store), options_(options) {}

Account Service::demoAccount() {
  Account a;
  a.uid = "demo";
  a.pwd = "demo2026";
  // The demo account's values are also the defaults that newAccount and adminPutAccount start
  // from.
  a.balance = 100 * kMoneyUnit;
  a.smsPrice = moneyFromDouble(0.08);
  a.mmsPrice = moneyFromDouble(0.25);
  a.voicePrice = moneyFromDouble(0.15);
  a.faxPrice = moneyFromDouble(0.2);
  a.charsPerSms = 70;
  a.timedSms = true;
  a.mms = true;
  a.fax = true;
  a.agentcode = "LUMEX";
  return a;
}

void Service::createDemoAccount() {
  std::lock_guard lock(mutex_);
  // The demo account is handed to the store under the lock.
  store_.putAccount(demoAccount());
}

std::string Service::authenticate(const std::string& uid, const std::string& pwd, Account* account, bool soapCodes) {
  // Both fields are trimmed before lookup. An empty field gives "-04". An unknown uid gives "-03"
  // for SOAP callers and "-02" for pages. A wrong password gives "-03". *account is written only
  // on success, marked by the empty return.
  const std::string u = trim(uid), p = trim(pwd);
  if (u.empty() || p.empty()) return "-04";
  const std::optional<Account> a = store_.account(u);
  if (!a) return soapCodes ? "-03" : "-02";
  if (a->pwd != p) return "-03";
  *account = *a;
  return {};
}

// ---- plain pages ----

std::string Service::login(const std::string& uid, const std::string& pwd, const std::string& soapUrl) {
  // On success the reply is "000" followed by nine '|'-separated fields in a fixed order; the SOAP
  // address is field 7 counting "000" as 0.
  std::lock_guard lock(mutex_);
  if (maintenance_) return "-09";
  Account a;
  if (const std::string code = authenticate(uid, pwd, &a); !code.empty()) return code;
  return "000|" + a.uid + "|" + formatBalance(a.balance) + "|" + formatPriceNoLeadingZero(a.smsPrice) + "|" +
         std::to_string(a.charsPerSms) + "|" + formatPriceNoLeadingZero(a.voicePrice) + "|" +
         formatPriceNoLeadingZero(a.faxPrice) + "|" + soapUrl + "|" + formatPriceNoLeadingZero(a.mmsPrice) + "|" +
         (a.timedSms ? "true" : "false");
}

std::string Service::registerAccount(const Account& a, const Contact& c) {
  // The checks run in a fixed order: required fields, an existing uid, the weak-password test,
  // then the insert. A weak password on a taken uid therefore gets "-01". Callers hold mutex_.
  if (a.uid.empty() || a.pwd.empty() || c.mob.empty() || c.linkman.empty()) return "-04";
  if (store_.account(a.uid)) return "-01";
  if (isWeakPassword(a.pwd)) return "-07";
  return store_.insertAccount(a, c) ? "000" : "-01";
}

namespace {
// Starts from the demo defaults for prices and limits, then overrides identity, balance, MMS, fax
// and the agent code, with a default code when none is given.
Account newAccount(const std::string& uid, const std::string& pwd, const std::string& agentcode) {
  // A new account starts without credit; MMS and fax are enabled by the sales staff later.
  Account a = Service::demoAccount();
  a.uid = uid;
  a.pwd = pwd;
  a.balance = 0;
  a.mms = false;
  a.fax = false;
  a.agentcode = agentcode.empty() ? "LUMEX" : agentcode;
  return a;
}
}  // namespace

std::string Service::signUp(const Params& query) {
  std::lock_guard lock(mutex_);
  if (maintenance_) return "-09";
  // Field order follows Contact's declaration, with mob first; the register call requires mob and
  // linkman.
  Contact c{trim(param(query, "mob")), trim(param(query, "coname")), trim(param(query, "linkman")),
            trim(param(query, "tel")), trim(param(query, "email")),  trim(param(query, "add"))};
  return registerAccount(
      newAccount(trim(param(query, "uid")), trim(param(query, "pwd")), trim(param(query, "agentcode"))), c);
}

std::string Service::registerUser(const std::string& uid, const std::string& pwd, const std::string& agentCode,
                                  const std::string& coName, const std::string& linkMan, const std::string& mob) {
  std::lock_guard lock(mutex_);
  if (maintenance_) return "-09";
  // The SOAP registration has no phone, email or address, so those contact fields stay empty.
  Contact c{trim(mob), trim(coName), trim(linkMan), {}, {}, {}};
  return registerAccount(newAccount(trim(uid), trim(pwd), trim(agentCode)), c);
}

std::string Service::balance(const std::string& uid, const std::string& pwd) {
  std::lock_guard lock(mutex_);
  if (maintenance_) return "-09";
  Account a;
  if (const std::string code = authenticate(uid, pwd, &a); !code.empty()) return code;
  return formatBalance(a.balance);
}

std::string Service::changePassword(const std::string& uid, const std::string& pwd, const std::string& newPwd) {
  // The old password is checked through authenticate(). The new one is trimmed, must not be empty
  // and must not be weak.
  std::lock_guard lock(mutex_);
  if (maintenance_) return "-09";
  Account a;
  if (const std::string code = authenticate(uid, pwd, &a); !code.empty()) return code;
  const std::string n = trim(newPwd);
  if (n.empty()) return "-04";
  if (isWeakPassword(n)) return "-07";
  store_.setPassword(a.uid, n);
  return "000";
}

// A non-empty time must parse, and it is stored reformatted as "yyyy-MM-dd HH:mm:ss". An empty
// time means the message is stamped with the current time when it is stored.
std::string Service::sendSms(const Account& a, const std::vector<std::string>& numbers, const std::string& content,
                             const std::string& time) {
  std::string sendTime;
  if (!trim(time).empty()) {
    const QDateTime when = parseTime(time);
    if (!when.isValid()) return "-04";
    sendTime = s(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  }
  const std::string text = trim(content);
  if (numbers.empty() || numbers.size() > size_t(kMaxNumbersPerPost) || text.empty()) return "-04";
  const std::string lowered = lower(text);
  // Both the text and each keyword are lowered before the substring test. Empty keywords are
  // skipped, so they never block a message.
  for (const std::string& word : keywords())
    if (!word.empty() && lowered.find(lower(word)) != std::string::npos) return "-07";
  // Cost is price times recipients times segments, so 3 numbers with a 71-character text at limit
  // 70 cost 6 message prices.
  const int segments = segmentsFor(text, a.charsPerSms);
  const Money cost = a.smsPrice * Money(numbers.size()) * segments;
  if (a.balance < cost) return "-01";
  // Storing the messages and the debit happen in one transaction.
  store_.begin();
  store_.insertSms(a.uid, numbers, text, segments, sendTime.empty() ? nowText() : sendTime);
  store_.addToBalance(a.uid, -cost);
  store_.commit();
  return "000";
}

std::string Service::gateway(const std::string& id, const std::string& pwd, const std::string& to,
                             const std::string& content, const std::string& time) {
  std::lock_guard lock(mutex_);
  if (maintenance_) return "-09";
  Account a;
  if (const std::string code = authenticate(id, pwd, &a); !code.empty()) return code;
  std::vector<std::string> numbers;
  // Recipients must have 10 to 12 digits. An empty list passes here and is rejected by sendSms.
  if (!parseNumbers(to, 10, 12, &numbers)) return "-04";
  return sendSms(a, numbers, content, time);
}

std::string Service::fetchReplies(const std::string& id, const std::string& pwd) {
  std::lock_guard lock(mutex_);
  if (maintenance_) return "-09";
  Account a;
  if (const std::string code = authenticate(id, pwd, &a); !code.empty()) return code;
  // With nothing returned the reply is "000". Otherwise each reply is "mobno|msg|msp|time" and the
  // replies are joined by "<br>".
  const std::vector<Reply> replies = store_.takeReplies(a.uid);
  if (replies.empty()) return "000";
  std::string body;
  for (const Reply& r : replies) {
    if (!body.empty()) body += "<br>";
    body += r.mobno + "|" + r.msg + "|" + r.msp + "|" + r.time;
  }
  return body;
}

std::string Service::callback(const std::string& id, const std::string& pwd, const std::string& from,
                              const std::string& to) {
  std::lock_guard lock(mutex_);
  if (maintenance_) return "-09";
  Account a;
  if (const std::string code = authenticate(id, pwd, &a); !code.empty()) return code;
  const std::string f = trim(from), t = trim(to);
  // Both numbers need 10 to 30 digits.
  if (!isNumber(f, 10, 30) || !isNumber(t, 10, 30)) return "-04";
  // The balance is only checked against the minimum; nothing is debited here. The reply is the new
  // task's number.
  if (a.balance < kCallbackMinimumBalance) return "-01";
  Task task;
  task.snum = store_.nextTaskNumber();
  task.kind = "call";
  task.uid = a.uid;
  task.count = 1;
  task.numbers = f + "," + t;
  store_.insertTask(task);
  return task.snum;
}

std::string Service::taskLog(const std::string& kind, const std::string& uid, const std::string& pwd,
                             const std::string& snum) {
  std::lock_guard lock(mutex_);
  if (maintenance_) return "-09";
  Account a;
  if (const std::string code = authenticate(uid, pwd, &a); !code.empty()) return code;
  const std::string n = trim(snum);
  if (n.empty()) return "-04";
  std::string body;
  // Each record is written as "snum|id|number|duration|charge|status" followed by a backslash. The
  // SOAP records() differs only in the last dueRecords argument and in its authentication codes.
  for (const TaskRecord& r : store_.dueRecords(kind, a.uid, n, nowMs(), true))
    body += r.snum + "|" + std::to_string(r.id) + "|" + r.number + "|" + std::to_string(r.duration) + "|" +
            formatAmount(r.charge) + "|" + r.status + "\\";
  return body.empty() ? "000" : body;
}

std::string Service::news() {
  std::lock_guard lock(mutex_);
  // The shown constants serve as defaults when the store has no setting under the key.
  return store_.setting("news", kDefaultNews);
}

std::string Service::updateText() {
  std::lock_guard lock(mutex_);
  return store_.setting("update", kDefaultUpdate);
}

std::vector<std::string> Service::keywords() {
  // This takes no lock of its own; sendSms calls it with mutex_ held. Keywords are stored one per
  // line, and blank lines are dropped.
  std::vector<std::string> words;
  for (const std::string& w : split(store_.setting("keywords", kDefaultKeywords), '\n'))
    if (!trim(w).empty()) words.push_back(trim(w));
  return words;
}

// ---- SOAP operations ----

std::string Service::getUserInfo(const std::string& uid, const std::string& pwd) {
  std::lock_guard lock(mutex_);
  if (maintenance_) return "-09";
  Account a;
  // Passing true makes an unknown uid answer "-03". The reply uses '/' separators and
  // formatAmount, and has no SOAP address.
  if (const std::string code = authenticate(uid, pwd, &a, true); !code.empty()) return code;
  return "000/" + a.uid + "/" + formatBalance(a.balance) + "/" + formatAmount(a.smsPrice) + "/" +
         std::to_string(a.charsPerSms) + "/" + formatAmount(a.voicePrice) + "/" + formatAmount(a.faxPrice) + "/" +
         formatAmount(a.mmsPrice);
}

void Service::scheduleRecords(const std::string& kind, const Account& a, const std::string& snum,
                              const std::vector<std::string>& numbers, Money unitPrice) {
  // Records fall due one interval apart: with progressMs 2000, three numbers become due 2, 4 and 6
  // seconds after the task starts.
  const std::int64_t start = nowMs();
  for (size_t i = 0; i < numbers.size(); ++i) {
    TaskRecord r;
    r.kind = kind;
    r.uid = a.uid;
    r.snum = snum;
    r.number = numbers[i];
    r.dueMs = start + std::int64_t(i + 1) * options_.progressMs;
    const unsigned h = digitHash(numbers[i]);
    const char* status;
    // The hash modulo 7 picks the outcome. 3 means busy, 5 means no answer, and every other
    // remainder is a success with a duration.
    if (h % 7 == 3) {
      status = kind == "fax" ? "对方忙" : "用户忙";
    } else if (h % 7 == 5) {
      status = kind == "fax" ? "无人应答" : "无人接听";
    } else {
      status = kind == "fax" ? "发送成功" : "呼叫成功";
      // Fax durations run from 30 to 119 seconds and calls from 15 to 59 seconds, both derived
      // from the same hash.
      r.duration = kind == "fax" ? int(30 + h % 90) : int(15 + h % 45);
      // Charges are per started minute: 75 seconds bills (75+59)/60 = 2 units, and 60 seconds
      // bills 1. Failed outcomes keep the record's default duration and charge.
      r.charge = unitPrice * Money((r.duration + 59) / 60);
    }
    // Each status carries its due time after a blank.
    r.status = std::string(status) + " " + timeText(r.dueMs);
    store_.insertRecord(r);
  }
}

std::string Service::sendVoice(const std::string& uid, const std::string& pwd, const std::string& vto,
                               const std::string& vtxt, const std::string& mode, const std::string& fileBytes,
                               const std::string& svrno) {
  std::lock_guard lock(mutex_);
  if (maintenance_) return "-09";
  Account a;
  if (const std::string code = authenticate(uid, pwd, &a, true); !code.empty()) return code;
  std::vector<std::string> numbers;
  // Voice numbers need 7 to 20 digits, and at least one number is required.
  if (!parseNumbers(vto, 7, 20, &numbers) || numbers.empty()) return "-04";
  const std::string m = trim(mode);
  // Mode "3" needs the uploaded file, modes "1" and "2" need text, and any other mode gives "-04".
  if (m == "3") {
    if (fileBytes.empty()) return "-04";
  } else if (m == "1" || m == "2") {
    if (trim(vtxt).empty()) return "-04";
  } else {
    return "-04";
  }
  const std::string transfer = trim(svrno);
  // An optional transfer number must be all digits. It is kept in the task's title field.
  if (!transfer.empty() && !allDigits(transfer)) return "-04";
  // One minute per called number is held from the balance when the task is accepted.
  const Money cost = a.voicePrice * Money(numbers.size());
  if (a.balance < cost) return "-01";
  Task t;
  t.snum = store_.nextTaskNumber();
  t.kind = "voice";
  t.uid = a.uid;
  t.count = int(numbers.size());
  t.cost = cost;
  t.numbers = trim(vto);
  // In file mode the text is dropped even when given; only the file size is kept.
  t.content = m == "3" ? std::string() : trim(vtxt);
  t.fileSize = std::int64_t(fileBytes.size());
  t.mode = m;
  t.title = transfer;
  // The task, the debit and its records are written in one transaction.
  store_.begin();
  store_.insertTask(t);
  store_.addToBalance(a.uid, -cost);
  scheduleRecords("voice", a, t.snum, numbers, a.voicePrice);
  store_.commit();
  return t.snum;
}

std::string Service::sendMms(const std::string& uid, const std::string& pwd, const std::string& mobno,
                             const std::string& title, const std::string& content, const std::string& bytes,
                             const std::string& fileName) {
  std::lock_guard lock(mutex_);
  if (maintenance_) return "-09";
  Account a;
  if (const std::string code = authenticate(uid, pwd, &a, true); !code.empty()) return code;
  // Accounts without MMS enabled get "-02" before their input is looked at.
  if (!a.mms) return "-02";
  std::vector<std::string> numbers;
  // It needs 10-to-12-digit numbers, a title, and either text or a file.
  if (!parseNumbers(mobno, 10, 12, &numbers) || numbers.empty() || trim(title).empty() ||
      (trim(content).empty() && bytes.empty()))
    return "-04";
  const Money cost = a.mmsPrice * Money(numbers.size());
  if (a.balance < cost) return "-01";
  Task t;
  t.snum = store_.nextTaskNumber();
  t.kind = "mms";
  t.uid = a.uid;
  t.count = int(numbers.size());
  t.cost = cost;
  t.numbers = trim(mobno);
  t.title = trim(title);
  t.content = trim(content);
  // A file name is kept only when file bytes came with it.
  t.fileName = bytes.empty() ? std::string() : trim(fileName);
  t.fileSize = std::int64_t(bytes.size());
  store_.begin();
  store_.insertTask(t);
  store_.addToBalance(a.uid, -cost);
  store_.commit();
  return t.snum;
}

std::string Service::sendFax(const std::string& uid, const std::string& pwd, const std::string& faxno,
                             const std::string& men, const std::string& title, const std::string& bytes,
                             const std::string& fileName) {
  std::lock_guard lock(mutex_);
  if (maintenance_) return "-09";
  Account a;
  if (const std::string code = authenticate(uid, pwd, &a, true); !code.empty()) return code;
  if (!a.fax) return "-02";
  std::vector<std::string> numbers;
  // A fax needs numbers, file bytes and a file name. An extension stays inside its line string, so
  // a record's number can read "01088886666,801".
  if (!parseFaxNumbers(faxno, &numbers) || numbers.empty() || bytes.empty() || trim(fileName).empty()) return "-04";
  // One minute per fax line is held from the balance when the task is accepted.
  const Money cost = a.faxPrice * Money(numbers.size());
  if (a.balance < cost) return "-01";
  Task t;
  t.snum = store_.nextTaskNumber();
  t.kind = "fax";
  t.uid = a.uid;
  t.count = int(numbers.size());
  t.cost = cost;
  t.numbers = trim(faxno);
  t.title = trim(title);
  t.content = trim(men);
  t.fileName = trim(fileName);
  t.fileSize = std::int64_t(bytes.size());
  store_.begin();
  store_.insertTask(t);
  store_.addToBalance(a.uid, -cost);
  scheduleRecords("fax", a, t.snum, numbers, a.faxPrice);
  store_.commit();
  return t.snum;
}

std::string Service::messageInfo(const std::string& snum) {
  // The lookup uses the task number alone; no uid or password is involved. The reply is "000"
  // followed by number, kind, count, cost and creation time.
  std::lock_guard lock(mutex_);
  if (maintenance_) return "-09";
  const std::optional<Task> t = store_.task(trim(snum));
  if (!t) return "-04";
  return "000|" + t->snum + "|" + t->kind + "|" + std::to_string(t->count) + "|" + formatAmount(t->cost) + "|" +
         t->created;
}

std::string Service::records(const std::string& kind, const std::string& uid, const std::string& pwd,
                             const std::string& num, const std::string&, const std::string&) {
  std::lock_guard lock(mutex_);
  if (maintenance_) return "-09";
  Account a;
  if (const std::string code = authenticate(uid, pwd, &a, true); !code.empty()) return code;
  const std::string n = trim(num);
  if (n.empty()) return "-04";
  std::string body;
  for (const TaskRecord& r : store_.dueRecords(kind, a.uid, n, nowMs(), false))
    body += r.snum + "|" + std::to_string(r.id) + "|" + r.number + "|" + std::to_string(r.duration) + "|" +
            formatAmount(r.charge) + "|" + r.status + "\\";
  return body.empty() ? "000" : body;
}

std::string Service::messageRecords(const std::string& uid, const std::string& pwd, const std::string& num,
                                    const std::string& startDate, const std::string& endDate) {
  std::lock_guard lock(mutex_);
  if (maintenance_) return "-09";
  Account a;
  if (const std::string code = authenticate(uid, pwd, &a, true); !code.empty()) return code;
  // num: the most records to return (all when empty or not a number); dates bound the send
  // day, both inclusive, when given.
  long limit = 0;
  // A non-number or empty num throws inside stol, and is treated as 0, meaning no limit. A
  // negative limit also means no limit.
  try {
    limit = std::stol(trim(num));
  } catch (...) {
    limit = 0;
  }
  // Only the first ten characters, the day, of each bound are compared, and they are compared as
  // text against the send day.
  const std::string from = trim(startDate).substr(0, 10), to = trim(endDate).substr(0, 10);
  std::string body;
  long n = 0;
  for (const StoredSms& m : store_.sms(a.uid)) {
    const std::string day = m.sendTime.substr(0, 10);
    if ((!from.empty() && day < from) || (!to.empty() && day > to)) continue;
    // The limit is checked after the date filter, so only messages inside the date range count
    // toward it.
    if (limit > 0 && n >= limit) break;
    if (!body.empty()) body += "<br>";
    body += m.mobno + "|" + m.content + "|" + m.sendTime;
    ++n;
  }
  return body.empty() ? "000" : body;
}

// ---- test hooks ----

bool Service::adminPutAccount(const QJsonObject& o, QString* error) {
  std::lock_guard lock(mutex_);
  // Every field missing from the object takes the demo account's value, including the uid. An
  // empty uid after trimming is refused.
  const Account d = demoAccount();
  Account a;
  a.uid = trim(s(o.value("uid").toString(q(d.uid))));
  if (a.uid.empty()) {
    *error = QStringLiteral("uid must not be empty");
    return false;
  }
  a.pwd = s(o.value("pwd").toString(q(d.pwd)));
  bool ok = true;
  // All five money fields are read before the shared flag is checked, so one error message covers
  // any of them.
  a.balance = moneyField(o, "balance", d.balance, &ok);
  a.smsPrice = moneyField(o, "sms_price", d.smsPrice, &ok);
  a.mmsPrice = moneyField(o, "mms_price", d.mmsPrice, &ok);
  a.voicePrice = moneyField(o, "voice_price", d.voicePrice, &ok);
  a.faxPrice = moneyField(o, "fax_price", d.faxPrice, &ok);
  if (!ok) {
    *error = QStringLiteral("balance and prices must be numbers");
    return false;
  }
  // A missing or non-integer chars_per_sms keeps the demo value.
  a.charsPerSms = o.value("chars_per_sms").toInt(d.charsPerSms);
  a.timedSms = boolField(o, "timed_sms", d.timedSms);
  a.mms = boolField(o, "mms", d.mms);
  a.fax = boolField(o, "fax", d.fax);
  a.agentcode = s(o.value("agentcode").toString(q(d.agentcode)));
  store_.putAccount(a);
  return true;
}

std::optional<QJsonObject> Service::adminAccount(const std::string& uid) {
  std::lock_guard lock(mutex_);
  const std::optional<Account> a = store_.account(uid);
  if (!a) return std::nullopt;
  return QJsonObject{{"uid", q(a->uid)},
                     {"pwd", q(a->pwd)},
                     {"balance", moneyToDouble(a->balance)},
                     {"sms_price", moneyToDouble(a->smsPrice)},
                     {"mms_price", moneyToDouble(a->mmsPrice)},
                     {"voice_price", moneyToDouble(a->voicePrice)},
                     {"fax_price", moneyToDouble(a->faxPrice)},
                     {"chars_per_sms", a->charsPerSms},
                     {"timed_sms", a->timedSms},
                     {"mms", a->mms},
                     {"fax", a->fax},
                     {"agentcode", q(a->agentcode)},
                     {"sms_count", double(store_.smsCount(a->uid))}};
}

bool Service::adminQueueReply(const QJsonObject& o, QString* error) {
  // The uid must name an existing account. An empty or blank time is replaced with the current
  // time.
  std::lock_guard lock(mutex_);
  const std::string uid = s(o.value("uid").toString());
  if (!store_.account(uid)) {
    *error = QStringLiteral("no such account");
    return false;
  }
  Reply r;
  r.mobno = s(o.value("mobno").toString());
  r.msg = s(o.value("msg").toString());
  r.msp = s(o.value("msp").toString());
  r.time = s(o.value("time").toString());
  if (trim(r.time).empty()) r.time = nowText();
  store_.queueReply(uid, r);
  return true;
}

bool Service::adminAddRecord(const QJsonObject& o, QString* error) {
  std::lock_guard lock(mutex_);
  TaskRecord r;
  r.kind = s(o.value("kind").toString());
  r.snum = s(o.value("snum").toString());
  r.uid = s(o.value("uid").toString());
  // Kind must be voice or fax and snum must be given. A missing uid is taken from the stored task
  // with that number, and it is an error only when neither gives one.
  if (r.kind != "voice" && r.kind != "fax") {
    *error = QStringLiteral("kind must be \"voice\" or \"fax\"");
    return false;
  }
  if (r.snum.empty()) {
    *error = QStringLiteral("snum is required");
    return false;
  }
  if (r.uid.empty()) {
    if (const std::optional<Task> t = store_.task(r.snum)) r.uid = t->uid;
  }
  if (r.uid.empty()) {
    *error = QStringLiteral("uid is required for an unknown task");
    return false;
  }
  // The number is read from "number", falling back to "no".
  r.number = s(o.value("number").toString(o.value("no").toString()));
  r.duration = o.value("duration").toInt(0);
  bool ok = true;
  r.charge = moneyField(o, "charge", 0, &ok);
  if (!ok) {
    *error = QStringLiteral("charge must be a number");
    return false;
  }
  // A negative delay_ms is raised to 0, so the record is due at once. The default status is the
  // success text of its kind.
  r.dueMs = nowMs() + std::max<std::int64_t>(0, o.value("delay_ms").toInteger(0));
  r.status = s(o.value("status").toString(r.kind == "fax" ? QStringLiteral("发送成功") : QStringLiteral("呼叫成功")));
  store_.insertRecord(r);
  return true;
}

QJsonArray Service::adminSms(const std::string& uid) {
  std::lock_guard lock(mutex_);
  QJsonArray out;
  for (const StoredSms& m : store_.sms(uid))
    out.append(QJsonObject{{"mobno", q(m.mobno)},
                           {"content", q(m.content)},
                           {"segments", m.segments},
                           {"send_time", q(m.sendTime)},
                           {"created", q(m.created)}});
  return out;
}

QJsonArray Service::adminTasks(const std::string& uid) {
  std::lock_guard lock(mutex_);
  QJsonArray out;
  for (const Task& t : store_.tasks(uid))
    out.append(QJsonObject{{"snum", q(t.snum)},
                           {"kind", q(t.kind)},
                           {"count", t.count},
                           {"cost", moneyToDouble(t.cost)},
                           {"numbers", q(t.numbers)},
                           {"title", q(t.title)},
                           {"content", q(t.content)},
                           {"file_name", q(t.fileName)},
                           {"file_size", double(t.fileSize)},
                           {"mode", q(t.mode)},
                           {"created", q(t.created)}});
  return out;
}

void Service::setUpdateText(const std::string& text) {
  std::lock_guard lock(mutex_);
  // Replaces the text served at /download/vesko.txt.
  store_.setSetting("update", text);
}

void Service::setNews(const std::string& text) {
  std::lock_guard lock(mutex_);
  store_.setSetting("news", text);
}

void Service::setKeywords(const std::vector<std::string>& words) {
  std::lock_guard lock(mutex_);
  // Words are trimmed and blank ones dropped before they are joined one per line, the form
  // keywords() splits again.
  std::string joined;
  for (const std::string& w : words) {
    if (trim(w).empty()) continue;
    if (!joined.empty()) joined += "\n";
    joined += trim(w);
  }
  store_.setSetting("keywords", joined);
}

}  // namespace standin
