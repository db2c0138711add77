CREATE TABLE TestRoot (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    name TEXT
);
CREATE TABLE TestItem (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    "index" INTEGER,
    name TEXT,
    amount TEXT,
    day TEXT,
    stamp TEXT,
    flag INTEGER,
    color TEXT,
    info TEXT,
    every INTEGER,
    everyUnit INTEGER,
    parent TEXT,
    owned TEXT
);
CREATE INDEX TestItemParent ON TestItem (parent);
CREATE INDEX TestItemName ON TestItem (name, "index");
-- Leaves out the items without a parent.
CREATE INDEX TestItemParentGiven ON TestItem (parent, "index") WHERE parent IS NOT NULL;
-- Lets a test make one statement of a save fail.
CREATE TRIGGER TestItemRefusesUpdate BEFORE UPDATE ON TestItem WHEN NEW.name = 'refused'
BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END;
CREATE TRIGGER TestItemRefusesInsert BEFORE INSERT ON TestItem WHEN NEW.name = 'refused'
BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END;
