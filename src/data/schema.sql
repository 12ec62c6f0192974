-- The tables of the local database. Declared sizes are the sizes the panes
-- cut typed values to; texts received from the service are stored whole.
-- intime defaults to the local date and time of the insert, as text
-- "yyyy-MM-dd HH:mm:ss" so that date-range filters compare as text.

CREATE TABLE telbook (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  mobno VARCHAR(255),
  tname VARCHAR(255),
  othertel VARCHAR(255),
  memo VARCHAR(255),
  intime DATETIME DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')),
  uid VARCHAR(50),
  tid INTEGER DEFAULT 0
);
CREATE INDEX telbook_uid_tid ON telbook (uid, tid);

CREATE TABLE tel (
  ID INTEGER NOT NULL UNIQUE,
  PID INTEGER DEFAULT 0,
  Caption VARCHAR(255),
  uid VARCHAR(50)
);
-- Created as well in a database made before the index existed, when the connection opens it.
CREATE INDEX IF NOT EXISTS tel_pid ON tel (PID);

CREATE TABLE mb (
  ID INTEGER NOT NULL UNIQUE,
  PID INTEGER DEFAULT 0,
  Caption VARCHAR(255),
  uid VARCHAR(50)
);
CREATE INDEX IF NOT EXISTS mb_pid ON mb (PID);

CREATE TABLE mbsms (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  msg VARCHAR(255),
  tid INTEGER DEFAULT 0,
  uid VARCHAR(50)
);

CREATE TABLE send (
  sid INTEGER PRIMARY KEY AUTOINCREMENT,
  uid VARCHAR(50),
  mobno TEXT,
  num INTEGER,
  msg VARCHAR(255),
  tag VARCHAR(50),
  intime DATETIME DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))
);
CREATE INDEX send_uid ON send (uid, sid);

CREATE TABLE backsms (
  bid INTEGER PRIMARY KEY AUTOINCREMENT,
  uid VARCHAR(50),
  mobno VARCHAR(20),
  msg VARCHAR(140),
  msp VARCHAR(50),
  intime DATETIME DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))
);
CREATE INDEX backsms_uid ON backsms (uid, bid);

CREATE TABLE vlist (
  vid INTEGER PRIMARY KEY AUTOINCREMENT,
  uid VARCHAR(50),
  snum VARCHAR(20),
  mode VARCHAR(10),
  fcount INTEGER,
  vno TEXT,
  tmoney DECIMAL(19, 4) DEFAULT 0,
  vtxt TEXT,
  vfile VARCHAR(100),
  tag VARCHAR(100),
  intime DATETIME DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))
);

CREATE TABLE vlog (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  snum VARCHAR(50),
  vno VARCHAR(10),
  flong VARCHAR(50),
  tmoney DECIMAL(19, 4),
  tag VARCHAR(230),
  intime DATETIME DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))
);
CREATE INDEX vlog_snum ON vlog (snum);

CREATE TABLE mms_list (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uid VARCHAR(50),
  snum VARCHAR(11),
  mobcount INTEGER,
  mobno TEXT,
  title VARCHAR(30),
  coutent TEXT,
  mmsfiles VARCHAR(25),
  tag VARCHAR(10),
  intime DATETIME DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))
);

CREATE TABLE Faxlist (
  fid INTEGER PRIMARY KEY AUTOINCREMENT,
  uid VARCHAR(50),
  snum VARCHAR(20),
  fcount INTEGER,
  tmoney DECIMAL(19, 4) DEFAULT 0,
  faxno VARCHAR(44),
  linkman VARCHAR(20),
  subject VARCHAR(50),
  faxfile VARCHAR(100),
  tag VARCHAR(50),
  intime DATETIME DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))
);

CREATE TABLE faxlog (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  snum VARCHAR(50),
  faxno VARCHAR(10),
  flong VARCHAR(50),
  tmoney DECIMAL(19, 4),
  tag VARCHAR(230),
  intime DATETIME DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))
);
CREATE INDEX faxlog_snum ON faxlog (snum);

-- Numbers that asked to receive nothing more, per account. Created as well in a
-- database made before the list existed, when the connection opens it.
CREATE TABLE IF NOT EXISTS optout (
  uid VARCHAR(50),
  mobno VARCHAR(30),
  intime DATETIME DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')),
  UNIQUE (uid, mobno)
);

-- The SMS task under way: written before its first batch, each batch's state kept as it
-- goes (waiting, inflight, accepted, failed, unknown), removed when the task ends. What
-- is left after a crash is offered again at the next login. Created as well in an older
-- database when the connection opens it.
CREATE TABLE IF NOT EXISTS sendtask (
  tid INTEGER PRIMARY KEY AUTOINCREMENT,
  uid VARCHAR(50),
  msg TEXT,
  sendtime VARCHAR(19),
  segments INTEGER,
  intime DATETIME DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))
);
CREATE TABLE IF NOT EXISTS sendbatch (
  tid INTEGER,
  bno INTEGER,
  mobno TEXT,
  num INTEGER,
  state VARCHAR(10),
  PRIMARY KEY (tid, bno)
);
-- The state of a batch once the task is under way: a small row of its own, so that
-- marking a batch does not rewrite its numbers. A batch without one is in the state
-- sendbatch gives it.
CREATE TABLE IF NOT EXISTS sendmark (
  tid INTEGER,
  bno INTEGER,
  state VARCHAR(10),
  PRIMARY KEY (tid, bno)
);

-- Columns added after their tables were first made. A new database gets them here, an
-- older one when the connection opens it (each is added only where it is missing).
-- No semicolon in these comments: the statements are found by cutting at them.
-- send: the task a row belongs to (every batch of one send the user asked for carries
-- the same number, a continued task keeps its number, rows written before have NULL),
-- and, for a failed row whose numbers went out again, when, by which task and with what
-- outcome. A row marked so is never picked for sending again.
ALTER TABLE send ADD COLUMN taskid INTEGER;
ALTER TABLE send ADD COLUMN resenttime VARCHAR(19);
ALTER TABLE send ADD COLUMN resenttask INTEGER;
ALTER TABLE send ADD COLUMN resentresult VARCHAR(50);
CREATE INDEX IF NOT EXISTS send_task ON send (uid, taskid);
-- sendtask: the number the task's sent-log rows carry (send.taskid).
ALTER TABLE sendtask ADD COLUMN logtask INTEGER;
-- sendmark: when the batch went out (marked in flight), "yyyy-MM-dd HH:mm:ss".
ALTER TABLE sendmark ADD COLUMN senttime VARCHAR(19);
-- send: the time a scheduled task was to go out ("yyyy-MM-dd HH:mm:ss", NULL when sent at
-- once).
ALTER TABLE send ADD COLUMN sendtime VARCHAR(19);
-- Every number of the log's rows with its row, so that a search by number reads an index
-- instead of every row's number list. Filled up to the newest row before each such
-- search, sendnumbered holding the last row done. A row deleted from send leaves its
-- numbers here, and the search only lists rows that still exist and hold the number.
CREATE TABLE IF NOT EXISTS sendnumber (
  mobno VARCHAR(30),
  sid INTEGER
);
CREATE INDEX IF NOT EXISTS sendnumber_mobno ON sendnumber (mobno, sid);
CREATE TABLE IF NOT EXISTS sendnumbered (
  upto INTEGER
);
-- send: messages per recipient of the row, and what the row took from the balance in
-- millionths of a yuan (an accepted batch: price x numbers x messages, any other row 0).
-- Rows written before carry NULL in both.
ALTER TABLE send ADD COLUMN segments INTEGER;
ALTER TABLE send ADD COLUMN cost INTEGER;
-- vlist, mms_list, Faxlist: what the task took from the balance, millionths of a yuan.
ALTER TABLE vlist ADD COLUMN cost INTEGER;
ALTER TABLE mms_list ADD COLUMN cost INTEGER;
ALTER TABLE Faxlist ADD COLUMN cost INTEGER;
-- Numbers an opt-out took out of a task before it went: one row per task that lost
-- any (kind "sms", "mms", "voice" or "fax").
CREATE TABLE IF NOT EXISTS optoutskip (
  uid VARCHAR(50),
  kind VARCHAR(10),
  num INTEGER,
  intime DATETIME DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))
);
-- The statistics of a period read these indexes (and the sent log's sums, data/summary.sql).
CREATE INDEX IF NOT EXISTS backsms_time ON backsms (uid, intime);
CREATE INDEX IF NOT EXISTS optout_time ON optout (uid, intime);
CREATE INDEX IF NOT EXISTS optoutskip_time ON optoutskip (uid, intime, kind, num);
CREATE INDEX IF NOT EXISTS vlist_time ON vlist (uid, intime);
CREATE INDEX IF NOT EXISTS mms_list_time ON mms_list (uid, intime);
CREATE INDEX IF NOT EXISTS faxlist_time ON Faxlist (uid, intime);
-- The latest record of each number of a task.
CREATE INDEX IF NOT EXISTS vlog_number ON vlog (snum, vno, id);
CREATE INDEX IF NOT EXISTS faxlog_number ON faxlog (snum, faxno, id);
-- sendbatch: the text of a batch of personal messages, which carries its own, and its
-- messages per recipient (NULL: the task's text).
ALTER TABLE sendbatch ADD COLUMN msg TEXT;
ALTER TABLE sendbatch ADD COLUMN segments INTEGER;
-- Team mode: copies of sent rows (kind "sms", or "voice", "mms", "fax" tasks) waiting for the
-- team database, each under the id it keeps there; removed once the server has them. And the
-- last copy of the team's opt-out list with the time it was taken, for sends while the
-- server cannot be reached.
CREATE TABLE IF NOT EXISTS teamoutbox (
  id VARCHAR(36) PRIMARY KEY,
  uid VARCHAR(50),
  kind VARCHAR(10),
  row TEXT,
  intime DATETIME DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))
);
CREATE TABLE IF NOT EXISTS teamoptout (
  uid VARCHAR(50),
  mobno VARCHAR(30),
  UNIQUE (uid, mobno)
);
CREATE TABLE IF NOT EXISTS teamoptoutage (
  uid VARCHAR(50) PRIMARY KEY,
  fetched VARCHAR(19)
);
-- Team mode: opt-outs added or taken off at this desk, in the order they were made, waiting
-- for the team database (removed once the server has them).
CREATE TABLE IF NOT EXISTS teamoptoutchange (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  uid VARCHAR(50),
  mobno VARCHAR(30),
  removed INTEGER
);
