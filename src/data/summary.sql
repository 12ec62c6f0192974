-- Sums kept by triggers in the same statement (and so the same commit) as every row
-- written, changed or deleted, so that the statistics of years read a few hundred rows
-- instead of every batch: the sent log per account, day and status word (sendday), the
-- replies per account and day (replyday). The call and fax records' sums per task are in
-- records.sql. Run whole when a connection opens a file without one of the triggers: the
-- sums are made again from the rows.
CREATE TABLE IF NOT EXISTS sendday (
  uid VARCHAR(50) NOT NULL,
  day VARCHAR(10) NOT NULL,
  word VARCHAR(2) NOT NULL,
  rows INTEGER NOT NULL DEFAULT 0,
  numbers INTEGER NOT NULL DEFAULT 0,
  messages INTEGER NOT NULL DEFAULT 0,
  cost INTEGER NOT NULL DEFAULT 0,
  unpriced INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (uid, day, word)
) WITHOUT ROWID;

DROP TRIGGER IF EXISTS sendday_insert;
DROP TRIGGER IF EXISTS sendday_delete;
DROP TRIGGER IF EXISTS sendday_update;
DELETE FROM sendday;

INSERT INTO sendday (uid, day, word, rows, numbers, messages, cost, unpriced)
SELECT ifnull(uid, ''), ifnull(substr(intime, 1, 10), ''), ifnull(substr(tag, 1, 2), ''), count(*),
       sum(ifnull(num, 0)), sum(ifnull(num, 0) * ifnull(segments, 1)), sum(ifnull(cost, 0)),
       sum(CASE WHEN cost IS NULL AND substr(tag, 1, 2) = '成功' THEN ifnull(num, 0) * ifnull(segments, 1) ELSE 0 END)
  FROM send GROUP BY 1, 2, 3;

CREATE TRIGGER sendday_insert AFTER INSERT ON send BEGIN
  INSERT OR IGNORE INTO sendday (uid, day, word)
    VALUES (ifnull(NEW.uid, ''), ifnull(substr(NEW.intime, 1, 10), ''), ifnull(substr(NEW.tag, 1, 2), ''));
  UPDATE sendday SET rows = rows + 1, numbers = numbers + ifnull(NEW.num, 0),
         messages = messages + ifnull(NEW.num, 0) * ifnull(NEW.segments, 1),
         cost = cost + ifnull(NEW.cost, 0),
         unpriced = unpriced + CASE WHEN NEW.cost IS NULL AND substr(NEW.tag, 1, 2) = '成功'
                                    THEN ifnull(NEW.num, 0) * ifnull(NEW.segments, 1) ELSE 0 END
   WHERE uid = ifnull(NEW.uid, '') AND day = ifnull(substr(NEW.intime, 1, 10), '')
     AND word = ifnull(substr(NEW.tag, 1, 2), '');
END;

CREATE TRIGGER sendday_delete AFTER DELETE ON send BEGIN
  UPDATE sendday SET rows = rows - 1, numbers = numbers - ifnull(OLD.num, 0),
         messages = messages - ifnull(OLD.num, 0) * ifnull(OLD.segments, 1),
         cost = cost - ifnull(OLD.cost, 0),
         unpriced = unpriced - CASE WHEN OLD.cost IS NULL AND substr(OLD.tag, 1, 2) = '成功'
                                    THEN ifnull(OLD.num, 0) * ifnull(OLD.segments, 1) ELSE 0 END
   WHERE uid = ifnull(OLD.uid, '') AND day = ifnull(substr(OLD.intime, 1, 10), '')
     AND word = ifnull(substr(OLD.tag, 1, 2), '');
  DELETE FROM sendday WHERE uid = ifnull(OLD.uid, '') AND day = ifnull(substr(OLD.intime, 1, 10), '')
     AND word = ifnull(substr(OLD.tag, 1, 2), '') AND rows <= 0;
END;

CREATE TRIGGER sendday_update AFTER UPDATE OF uid, intime, tag, num, segments, cost ON send BEGIN
  UPDATE sendday SET rows = rows - 1, numbers = numbers - ifnull(OLD.num, 0),
         messages = messages - ifnull(OLD.num, 0) * ifnull(OLD.segments, 1),
         cost = cost - ifnull(OLD.cost, 0),
         unpriced = unpriced - CASE WHEN OLD.cost IS NULL AND substr(OLD.tag, 1, 2) = '成功'
                                    THEN ifnull(OLD.num, 0) * ifnull(OLD.segments, 1) ELSE 0 END
   WHERE uid = ifnull(OLD.uid, '') AND day = ifnull(substr(OLD.intime, 1, 10), '')
     AND word = ifnull(substr(OLD.tag, 1, 2), '');
  DELETE FROM sendday WHERE uid = ifnull(OLD.uid, '') AND day = ifnull(substr(OLD.intime, 1, 10), '')
     AND word = ifnull(substr(OLD.tag, 1, 2), '') AND rows <= 0;
  INSERT OR IGNORE INTO sendday (uid, day, word)
    VALUES (ifnull(NEW.uid, ''), ifnull(substr(NEW.intime, 1, 10), ''), ifnull(substr(NEW.tag, 1, 2), ''));
  UPDATE sendday SET rows = rows + 1, numbers = numbers + ifnull(NEW.num, 0),
         messages = messages + ifnull(NEW.num, 0) * ifnull(NEW.segments, 1),
         cost = cost + ifnull(NEW.cost, 0),
         unpriced = unpriced + CASE WHEN NEW.cost IS NULL AND substr(NEW.tag, 1, 2) = '成功'
                                    THEN ifnull(NEW.num, 0) * ifnull(NEW.segments, 1) ELSE 0 END
   WHERE uid = ifnull(NEW.uid, '') AND day = ifnull(substr(NEW.intime, 1, 10), '')
     AND word = ifnull(substr(NEW.tag, 1, 2), '');
END;

CREATE TABLE IF NOT EXISTS replyday (
  uid VARCHAR(50) NOT NULL,
  day VARCHAR(10) NOT NULL,
  n INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (uid, day)
) WITHOUT ROWID;

DROP TRIGGER IF EXISTS replyday_insert;
DROP TRIGGER IF EXISTS replyday_delete;
DROP TRIGGER IF EXISTS replyday_update;
DELETE FROM replyday;

INSERT INTO replyday (uid, day, n)
SELECT ifnull(uid, ''), ifnull(substr(intime, 1, 10), ''), count(*) FROM backsms GROUP BY 1, 2;

CREATE TRIGGER replyday_insert AFTER INSERT ON backsms BEGIN
  INSERT OR IGNORE INTO replyday (uid, day) VALUES (ifnull(NEW.uid, ''), ifnull(substr(NEW.intime, 1, 10), ''));
  UPDATE replyday SET n = n + 1 WHERE uid = ifnull(NEW.uid, '') AND day = ifnull(substr(NEW.intime, 1, 10), '');
END;

CREATE TRIGGER replyday_delete AFTER DELETE ON backsms BEGIN
  UPDATE replyday SET n = n - 1 WHERE uid = ifnull(OLD.uid, '') AND day = ifnull(substr(OLD.intime, 1, 10), '');
  DELETE FROM replyday WHERE uid = ifnull(OLD.uid, '') AND day = ifnull(substr(OLD.intime, 1, 10), '') AND n <= 0;
END;

CREATE TRIGGER replyday_update AFTER UPDATE OF uid, intime ON backsms BEGIN
  UPDATE replyday SET n = n - 1 WHERE uid = ifnull(OLD.uid, '') AND day = ifnull(substr(OLD.intime, 1, 10), '');
  DELETE FROM replyday WHERE uid = ifnull(OLD.uid, '') AND day = ifnull(substr(OLD.intime, 1, 10), '') AND n <= 0;
  INSERT OR IGNORE INTO replyday (uid, day) VALUES (ifnull(NEW.uid, ''), ifnull(substr(NEW.intime, 1, 10), ''));
  UPDATE replyday SET n = n + 1 WHERE uid = ifnull(NEW.uid, '') AND day = ifnull(substr(NEW.intime, 1, 10), '');
END;
