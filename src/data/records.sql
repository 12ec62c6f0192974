-- The call or fax records of each task summed over the latest record of each number (a
-- refresh of a task's records stores them again, the latest is the outcome): how many
-- numbers were reached ("成功" in the record's word), how many not, and the records'
-- charge in millionths. Kept by triggers like the sums of summary.sql. A template:
-- LOGTABLE is the records' table (vlog, faxlog), LOGNUMBER its number column (vno,
-- faxno); records without a task or a number count nowhere.
CREATE TABLE IF NOT EXISTS recordsum (
  log VARCHAR(10) NOT NULL,
  snum VARCHAR(50) NOT NULL,
  numbers INTEGER NOT NULL DEFAULT 0,
  reached INTEGER NOT NULL DEFAULT 0,
  notreached INTEGER NOT NULL DEFAULT 0,
  charge INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (log, snum)
) WITHOUT ROWID;

DROP TRIGGER IF EXISTS recordsum_LOGTABLE_insert;
DROP TRIGGER IF EXISTS recordsum_LOGTABLE_delete;
DROP TRIGGER IF EXISTS recordsum_LOGTABLE_update;
DELETE FROM recordsum WHERE log = 'LOGTABLE';

INSERT INTO recordsum (log, snum, numbers, reached, notreached, charge)
SELECT 'LOGTABLE', l.snum, count(*), sum(ifnull(instr(l.tag, '成功'), 0) > 0), sum(ifnull(instr(l.tag, '成功'), 0) = 0),
       sum(CAST(round(ifnull(l.tmoney, 0) * 1000000) AS INTEGER))
  FROM LOGTABLE l
 WHERE l.snum IS NOT NULL AND l.LOGNUMBER IS NOT NULL
   AND l.id = (SELECT max(id) FROM LOGTABLE WHERE snum = l.snum AND LOGNUMBER = l.LOGNUMBER)
 GROUP BY l.snum;

-- A new latest record of a number takes the place of the one before it.
CREATE TRIGGER recordsum_LOGTABLE_insert AFTER INSERT ON LOGTABLE
  WHEN NEW.snum IS NOT NULL AND NEW.LOGNUMBER IS NOT NULL
   AND NOT EXISTS (SELECT 1 FROM LOGTABLE WHERE snum = NEW.snum AND LOGNUMBER = NEW.LOGNUMBER AND id > NEW.id)
BEGIN
  INSERT OR IGNORE INTO recordsum (log, snum) VALUES ('LOGTABLE', NEW.snum);
  UPDATE recordsum SET
    numbers = numbers + 1 - ifnull((SELECT 1 FROM LOGTABLE WHERE snum = NEW.snum AND LOGNUMBER = NEW.LOGNUMBER
                                     AND id < NEW.id LIMIT 1), 0),
    reached = reached + (ifnull(instr(NEW.tag, '成功'), 0) > 0)
              - ifnull((SELECT ifnull(instr(tag, '成功'), 0) > 0 FROM LOGTABLE WHERE snum = NEW.snum
                         AND LOGNUMBER = NEW.LOGNUMBER AND id < NEW.id ORDER BY id DESC LIMIT 1), 0),
    notreached = notreached + (ifnull(instr(NEW.tag, '成功'), 0) = 0)
                 - ifnull((SELECT ifnull(instr(tag, '成功'), 0) = 0 FROM LOGTABLE WHERE snum = NEW.snum
                            AND LOGNUMBER = NEW.LOGNUMBER AND id < NEW.id ORDER BY id DESC LIMIT 1), 0),
    charge = charge + CAST(round(ifnull(NEW.tmoney, 0) * 1000000) AS INTEGER)
             - ifnull((SELECT CAST(round(ifnull(tmoney, 0) * 1000000) AS INTEGER) FROM LOGTABLE WHERE snum = NEW.snum
                        AND LOGNUMBER = NEW.LOGNUMBER AND id < NEW.id ORDER BY id DESC LIMIT 1), 0)
   WHERE log = 'LOGTABLE' AND snum = NEW.snum;
END;

-- A deleted latest record gives its place back to the one before it, if any.
CREATE TRIGGER recordsum_LOGTABLE_delete AFTER DELETE ON LOGTABLE
  WHEN OLD.snum IS NOT NULL AND OLD.LOGNUMBER IS NOT NULL
   AND NOT EXISTS (SELECT 1 FROM LOGTABLE WHERE snum = OLD.snum AND LOGNUMBER = OLD.LOGNUMBER AND id > OLD.id)
BEGIN
  UPDATE recordsum SET
    numbers = numbers - 1 + ifnull((SELECT 1 FROM LOGTABLE WHERE snum = OLD.snum AND LOGNUMBER = OLD.LOGNUMBER
                                     LIMIT 1), 0),
    reached = reached - (ifnull(instr(OLD.tag, '成功'), 0) > 0)
              + ifnull((SELECT ifnull(instr(tag, '成功'), 0) > 0 FROM LOGTABLE WHERE snum = OLD.snum
                         AND LOGNUMBER = OLD.LOGNUMBER ORDER BY id DESC LIMIT 1), 0),
    notreached = notreached - (ifnull(instr(OLD.tag, '成功'), 0) = 0)
                 + ifnull((SELECT ifnull(instr(tag, '成功'), 0) = 0 FROM LOGTABLE WHERE snum = OLD.snum
                            AND LOGNUMBER = OLD.LOGNUMBER ORDER BY id DESC LIMIT 1), 0),
    charge = charge - CAST(round(ifnull(OLD.tmoney, 0) * 1000000) AS INTEGER)
             + ifnull((SELECT CAST(round(ifnull(tmoney, 0) * 1000000) AS INTEGER) FROM LOGTABLE WHERE snum = OLD.snum
                        AND LOGNUMBER = OLD.LOGNUMBER ORDER BY id DESC LIMIT 1), 0)
   WHERE log = 'LOGTABLE' AND snum = OLD.snum;
  DELETE FROM recordsum WHERE log = 'LOGTABLE' AND snum = OLD.snum AND numbers <= 0;
END;

-- The program never changes a stored record; should anything else, the tasks it touches
-- are summed again from their records.
CREATE TRIGGER recordsum_LOGTABLE_update AFTER UPDATE OF id, snum, LOGNUMBER, tag, tmoney ON LOGTABLE BEGIN
  DELETE FROM recordsum WHERE log = 'LOGTABLE' AND snum IN (OLD.snum, NEW.snum);
  INSERT INTO recordsum (log, snum, numbers, reached, notreached, charge)
  SELECT 'LOGTABLE', l.snum, count(*), sum(ifnull(instr(l.tag, '成功'), 0) > 0),
         sum(ifnull(instr(l.tag, '成功'), 0) = 0), sum(CAST(round(ifnull(l.tmoney, 0) * 1000000) AS INTEGER))
    FROM LOGTABLE l
   WHERE l.snum IN (OLD.snum, NEW.snum) AND l.LOGNUMBER IS NOT NULL
     AND l.id = (SELECT max(id) FROM LOGTABLE WHERE snum = l.snum AND LOGNUMBER = l.LOGNUMBER)
   GROUP BY l.snum;
END;
