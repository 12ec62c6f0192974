/*
 * Persists accounts, sent SMS, queued replies, tasks, task records and settings through one SQLite
 * connection that Store::open creates, along with every table and index that is missing. Each
 * method prepares a Stmt for one SQL statement, binds its arguments by position, steps it and maps
 * columns into the plain structs of Store.h, and the Stmt is finalized when it leaves scope.
 * Failures in preparing or stepping surface as std::runtime_error. begin and commit bracket a
 * caller's group of writes, and begin first rolls back any transaction left open.
 */
#include "Store.h"

#include <sqlcipher/sqlite3.h>

#include <stdexcept>

namespace standin {
namespace {

// One prepared statement; binds by position from 1, steps, reads columns.
class Stmt {
 public:
  // Length -1 makes SQLite read sql up to its terminating NUL; on failure the connection's message
  // is thrown, so the object is never constructed and its destructor does not run.
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db));
  }
  // Finalizing releases the statement whether or not it was stepped to SQLITE_DONE.
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt& bind(const std::string& v) {
    // index_ is pre-incremented, so the first bind fills parameter 1, matching SQLite's 1-based
    // numbering; SQLITE_TRANSIENT makes SQLite copy the bytes, so v may die before step, and the
    // explicit size keeps embedded NULs.
    sqlite3_bind_text(stmt_, ++index_, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // Without this overload a string literal would pick bind(bool), since pointer-to-bool is a
  // standard conversion and beats the user-defined conversion to std::string.
  Stmt& bind(const char* v) { return bind(std::string(v)); }
  Stmt& bind(std::int64_t v) {
    sqlite3_bind_int64(stmt_, ++index_, v);
    return *this;
  }
  // Gives int an exact match; without it an int argument would be ambiguous between the int64 and
  // bool overloads.
  Stmt& bind(int v) { return bind(std::int64_t(v)); }
  // Flags are stored as 0 or 1, and readAccount reads them back as "!= 0".
  Stmt& bind(bool v) { return bind(std::int64_t(v ? 1 : 0)); }
  // True while a row is available.
  bool step() {
    // Any other code, such as a constraint violation or a lock still held after the busy timeout,
    // throws with the connection's message.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("statement failed: ") + sqlite3_errmsg(db_));
  }
  // Rewinding index_ together with clearing the bindings lets the next bind chain start again at
  // parameter 1; insertSms relies on this to reuse one prepared statement for each number.
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    index_ = 0;
  }
  // A NULL column, such as an unset mob or numbers, reads as an empty string; the byte count is
  // taken after the text call so embedded NULs survive.
  std::string text(int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, size_t(sqlite3_column_bytes(stmt_, col))) : std::string();
  }
  // SQLite converts NULL to 0 here, so an unset file_size reads as 0.
  std::int64_t integer(int col) { return sqlite3_column_int64(stmt_, col); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  // Position of the last bound parameter; 0 means nothing is bound yet.
  int index_ = 0;
};

// Run on every open: IF NOT EXISTS lets it pass over an existing file, but it never alters tables
// already there. replies.fetched drives takeReplies, records.due_ms with reported drives
// dueRecords, and settings holds the task-number counter.
const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS accounts (
  uid TEXT PRIMARY KEY, pwd TEXT NOT NULL, balance INTEGER NOT NULL,
  sms_price INTEGER NOT NULL, mms_price INTEGER NOT NULL, voice_price INTEGER NOT NULL, fax_price INTEGER NOT NULL,
  chars_per_sms INTEGER NOT NULL, timed_sms INTEGER NOT NULL, mms INTEGER NOT NULL, fax INTEGER NOT NULL,
  agentcode TEXT NOT NULL DEFAULT '', mob TEXT, coname TEXT, linkman TEXT, tel TEXT, email TEXT, addr TEXT,
  created TEXT NOT NULL DEFAULT (datetime('now','localtime')));
CREATE TABLE IF NOT EXISTS sms (
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL, mobno TEXT NOT NULL, content TEXT NOT NULL,
  segments INTEGER NOT NULL, send_time TEXT NOT NULL,
  created TEXT NOT NULL DEFAULT (datetime('now','localtime')));
CREATE INDEX IF NOT EXISTS sms_uid ON sms(uid);
CREATE TABLE IF NOT EXISTS replies (
  id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL, mobno TEXT NOT NULL, msg TEXT NOT NULL,
  msp TEXT NOT NULL, time TEXT NOT NULL, fetched INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS tasks (
  snum TEXT PRIMARY KEY, kind TEXT NOT NULL, uid TEXT NOT NULL, count INTEGER NOT NULL, cost INTEGER NOT NULL,
  numbers TEXT, title TEXT, content TEXT, file_name TEXT, file_size INTEGER, mode TEXT,
  created TEXT NOT NULL DEFAULT (datetime('now','localtime')));
CREATE TABLE IF NOT EXISTS records (
  id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, uid TEXT NOT NULL, snum TEXT NOT NULL,
  number TEXT NOT NULL, duration INTEGER NOT NULL, charge INTEGER NOT NULL, status TEXT NOT NULL,
  due_ms INTEGER NOT NULL, reported INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS records_task ON records(kind, uid, snum);
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
)SQL";

// Maps columns by position, so the SELECT in Store::account must list these twelve columns in
// exactly this order; the contact columns are not read back.
Account readAccount(Stmt& s) {
  Account a;
  a.uid = s.text(0);
  a.pwd = s.text(1);
  a.balance = s.integer(2);
  a.smsPrice = s.integer(3);
  a.mmsPrice = s.integer(4);
  a.voicePrice = s.integer(5);
  a.faxPrice = s.integer(6);
  a.charsPerSms = int(s.integer(7));
  a.timedSms = s.integer(8) != 0;
  a.mms = s.integer(9) != 0;
  a.fax = s.integer(10) != 0;
  a.agentcode = s.text(11);
  return a;
}

// Relies on the order of kTaskColumns; created comes from the table default, since insertTask
// never binds it.
Task readTask(Stmt& s) {
  Task t;
  t.snum = s.text(0);
  t.kind = s.text(1);
  t.uid = s.text(2);
  t.count = int(s.integer(3));
  t.cost = s.integer(4);
  t.numbers = s.text(5);
  t.title = s.text(6);
  t.content = s.text(7);
  t.fileName = s.text(8);
  t.fileSize = s.integer(9);
  t.mode = s.text(10);
  t.created = s.text(11);
  return t;
}

// Shared by task and tasks so that both SELECTs yield the column order readTask expects.
constexpr const char* kTaskColumns =
    "snum, kind, uid, count, cost, numbers, title, content, file_name, file_size, mode, created";

}  // namespace

// sqlite3_open_v2 can leave a handle in db_ even when it fails, so the handle is closed whenever
// one exists.
Store::~Store() {
  if (db_) sqlite3_close(db_);
}

// FULLMUTEX opens the connection in serialized mode; the schema is applied in one sqlite3_exec,
// which runs every statement in kSchema in turn.
bool Store::open(const std::string& path, std::string* error) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // The handle usually exists even on failure and carries the reason; only without it does the
    // generic text apply.
    if (error) *error = db_ ? sqlite3_errmsg(db_) : "cannot open database";
    return false;
  }
  char* message = nullptr;
  if (sqlite3_exec(db_, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
    if (error) *error = message ? message : "cannot create the schema";
    sqlite3_free(message);
    return false;
  }
  // With the timeout SQLite retries a locked database for up to five seconds instead of failing
  // with SQLITE_BUSY at once.
  sqlite3_busy_timeout(db_, 5000);
  return true;
}

// The error text is copied before sqlite3_free releases the message, and only then thrown.
void Store::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message ? message : "exec failed";
    sqlite3_free(message);
    throw std::runtime_error(text);
  }
}

// Plain BEGIN is deferred: SQLite takes the write lock at the first write, not here.
void Store::begin() {
  // A statement that failed inside an earlier transaction may have left it open.
  if (sqlite3_get_autocommit(db_) == 0) exec("ROLLBACK");
  exec("BEGIN");
}
// If COMMIT throws, the transaction can stay open; the autocommit check in the next begin rolls it
// back.
void Store::commit() {
  exec("COMMIT");
}

// uid is the primary key, so at most one row matches; no row gives nullopt.
std::optional<Account> Store::account(const std::string& uid) {
  Stmt s(db_,
         "SELECT uid, pwd, balance, sms_price, mms_price, voice_price, fax_price, chars_per_sms, timed_sms, mms, fax, "
         "agentcode FROM accounts WHERE uid = ?");
  s.bind(uid);
  if (!s.step()) return std::nullopt;
  return readAccount(s);
}

// REPLACE deletes the old row and inserts a new one, so the contact columns not listed here become
// NULL and created is reset to the current time.
void Store::putAccount(const Account& a) {
  Stmt s(db_,
         "INSERT OR REPLACE INTO accounts (uid, pwd, balance, sms_price, mms_price, voice_price, fax_price, "
         "chars_per_sms, timed_sms, mms, fax, agentcode) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
  s.bind(a.uid).bind(a.pwd).bind(a.balance).bind(a.smsPrice).bind(a.mmsPrice).bind(a.voicePrice).bind(a.faxPrice);
  s.bind(a.charsPerSms).bind(a.timedSms).bind(a.mms).bind(a.fax).bind(a.agentcode);
  s.step();
}

// With OR IGNORE a taken uid leaves the existing row untouched and sqlite3_changes gives 0, hence
// false; a new row gives 1.
bool Store::insertAccount(const Account& a, const Contact& c) {
  Stmt s(db_,
         "INSERT OR IGNORE INTO accounts (uid, pwd, balance, sms_price, mms_price, voice_price, fax_price, "
         "chars_per_sms, timed_sms, mms, fax, agentcode, mob, coname, linkman, tel, email, addr) "
         "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  s.bind(a.uid).bind(a.pwd).bind(a.balance).bind(a.smsPrice).bind(a.mmsPrice).bind(a.voicePrice).bind(a.faxPrice);
  s.bind(a.charsPerSms).bind(a.timedSms).bind(a.mms).bind(a.fax).bind(a.agentcode);
  s.bind(c.mob).bind(c.coname).bind(c.linkman).bind(c.tel).bind(c.email).bind(c.addr);
  s.step();
  // sqlite3_changes counts the rows of the most recent statement on this connection, so it must be
  // read right after this step.
  return sqlite3_changes(db_) == 1;
}

// An unknown uid matches no row and is not an error.
void Store::setPassword(const std::string& uid, const std::string& pwd) {
  Stmt s(db_, "UPDATE accounts SET pwd = ? WHERE uid = ?");
  s.bind(pwd).bind(uid);
  s.step();
}

// The sum is computed in SQL, so reading and writing are one statement; a negative delta debits,
// e.g. balance 100 with delta -30 leaves 70. An unknown uid changes nothing.
void Store::addToBalance(const std::string& uid, Money delta) {
  Stmt s(db_, "UPDATE accounts SET balance = balance + ? WHERE uid = ?");
  s.bind(std::int64_t(delta)).bind(uid);
  s.step();
}

// One row per number, each with the same content, segment count and send time; an empty list
// inserts nothing. The statement is prepared once and reset before each number.
void Store::insertSms(const std::string& uid, const std::vector<std::string>& numbers, const std::string& content,
                      int segments, const std::string& sendTime) {
  Stmt s(db_, "INSERT INTO sms (uid, mobno, content, segments, send_time) VALUES (?,?,?,?,?)");
  for (const std::string& n : numbers) {
    s.reset();
    s.bind(uid).bind(n).bind(content).bind(segments).bind(sendTime);
    s.step();
  }
}

std::int64_t Store::smsCount(const std::string& uid) {
  Stmt s(db_, "SELECT COUNT(*) FROM sms WHERE uid = ?");
  s.bind(uid);
  // COUNT(*) always yields a row; the 0 branch only covers step returning false.
  return s.step() ? s.integer(0) : 0;
}

std::vector<StoredSms> Store::sms(const std::string& uid) {
  // Ordered by id, which is the order of insertion.
  Stmt s(db_, "SELECT id, mobno, content, segments, send_time, created FROM sms WHERE uid = ? ORDER BY id");
  s.bind(uid);
  std::vector<StoredSms> out;
  while (s.step()) {
    StoredSms m;
    m.id = s.integer(0);
    m.mobno = s.text(1);
    m.content = s.text(2);
    m.segments = int(s.integer(3));
    m.sendTime = s.text(4);
    m.created = s.text(5);
    out.push_back(m);
  }
  return out;
}

void Store::queueReply(const std::string& uid, const Reply& r) {
  // fetched takes its default of 0, so the reply stays pending until takeReplies hands it out.
  Stmt s(db_, "INSERT INTO replies (uid, mobno, msg, msp, time) VALUES (?,?,?,?,?)");
  s.bind(uid).bind(r.mobno).bind(r.msg).bind(r.msp).bind(r.time);
  s.step();
}

// Remembers the highest id it read and marks only rows up to that id, so a reply inserted after
// the SELECT stays pending for the next call. With nothing pending, last stays 0 and the UPDATE
// matches no row, because AUTOINCREMENT ids start at 1.
std::vector<Reply> Store::takeReplies(const std::string& uid) {
  std::vector<Reply> out;
  std::int64_t last = 0;
  {
    Stmt s(db_, "SELECT id, mobno, msg, msp, time FROM replies WHERE uid = ? AND fetched = 0 ORDER BY id");
    s.bind(uid);
    while (s.step()) {
      last = s.integer(0);
      out.push_back(Reply{s.text(1), s.text(2), s.text(3), s.text(4)});
    }
  }
  Stmt mark(db_, "UPDATE replies SET fetched = 1 WHERE uid = ? AND fetched = 0 AND id <= ?");
  mark.bind(uid).bind(last);
  mark.step();
  return out;
}

// The counter lives in settings: the first call finds no row, returns "20001" and stores "20002".
// stoll throws if the stored value is not a number.
std::string Store::nextTaskNumber() {
  // Task numbers are plain decimals from 20001 on: at least four characters, and short
  // enough for the narrowest task-number column a client keeps (eleven characters).
  const std::int64_t next = std::stoll(setting("next_task_number", "20001"));
  setSetting("next_task_number", std::to_string(next + 1));
  return std::to_string(next);
}

// snum is the primary key, so a duplicate makes step throw; created is left to its default.
void Store::insertTask(const Task& t) {
  Stmt s(db_,
         "INSERT INTO tasks (snum, kind, uid, count, cost, numbers, title, content, file_name, file_size, mode) "
         "VALUES (?,?,?,?,?,?,?,?,?,?,?)");
  s.bind(t.snum).bind(t.kind).bind(t.uid).bind(t.count).bind(t.cost).bind(t.numbers).bind(t.title).bind(t.content);
  s.bind(t.fileName).bind(t.fileSize).bind(t.mode);
  s.step();
}

// Looks up by snum alone; the Task carries uid and kind for the caller to compare.
std::optional<Task> Store::task(const std::string& snum) {
  // The built string lives until the end of this full expression, which covers the prepare call.
  Stmt s(db_, (std::string("SELECT ") + kTaskColumns + " FROM tasks WHERE snum = ?").c_str());
  s.bind(snum);
  if (!s.step()) return std::nullopt;
  return readTask(s);
}

std::vector<Task> Store::tasks(const std::string& uid) {
  // created has one-second resolution, so tasks from the same second fall back to snum in text
  // order, where "100000" sorts before "99999".
  Stmt s(db_, (std::string("SELECT ") + kTaskColumns + " FROM tasks WHERE uid = ? ORDER BY created, snum").c_str());
  s.bind(uid);
  std::vector<Task> out;
  while (s.step()) out.push_back(readTask(s));
  return out;
}

// r.id is ignored and reported takes its default of 0.
void Store::insertRecord(const TaskRecord& r) {
  Stmt s(db_,
         "INSERT INTO records (kind, uid, snum, number, duration, charge, status, due_ms) VALUES (?,?,?,?,?,?,?,?)");
  s.bind(r.kind).bind(r.uid).bind(r.snum).bind(r.number).bind(r.duration).bind(r.charge).bind(r.status);
  s.bind(r.dueMs);
  s.step();
}

// Due means due_ms <= nowMs. kind, uid and snum are copied from the arguments rather than read.
// E.g. records due at 1000 and 5000: a consuming call at 3000 returns the first, and one at 6000
// returns only the second; a non-consuming call at 6000 returns both and marks nothing.
std::vector<TaskRecord> Store::dueRecords(const std::string& kind, const std::string& uid, const std::string& snum,
                                          std::int64_t nowMs, bool consume) {
  std::vector<TaskRecord> out;
  {
    Stmt s(db_, consume
                    ? "SELECT id, number, duration, charge, status, due_ms FROM records WHERE kind = ? AND uid = ? AND "
                      "snum = ? AND due_ms <= ? AND reported = 0 ORDER BY due_ms, id"
                    : "SELECT id, number, duration, charge, status, due_ms FROM records WHERE kind = ? AND uid = ? AND "
                      "snum = ? AND due_ms <= ? ORDER BY due_ms, id");
    s.bind(kind).bind(uid).bind(snum).bind(nowMs);
    while (s.step()) {
      TaskRecord r;
      r.id = s.integer(0);
      r.kind = kind;
      r.uid = uid;
      r.snum = snum;
      r.number = s.text(1);
      r.duration = int(s.integer(2));
      r.charge = s.integer(3);
      r.status = s.text(4);
      r.dueMs = s.integer(5);
      out.push_back(r);
    }
  }
  // Marking starts only after the SELECT is finalized, with one UPDATE for each returned record.
  if (consume) {
    for (const TaskRecord& r : out) {
      Stmt mark(db_, "UPDATE records SET reported = 1 WHERE id = ?");
      mark.bind(r.id);
      mark.step();
    }
  }
  return out;
}

std::string Store::setting(const std::string& key, const std::string& fallback) {
  Stmt s(db_, "SELECT value FROM settings WHERE key = ?");
  s.bind(key);
  // A missing key yields the fallback, not an empty string.
  return s.step() ? s.text(0) : fallback;
}

void Store::setSetting(const std::string& key, const std::string& value) {
  // REPLACE overwrites any value already stored under the key.
  Stmt s(db_, "INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)");
  s.bind(key).bind(value);
  s.step();
}

}  // namespace standin
