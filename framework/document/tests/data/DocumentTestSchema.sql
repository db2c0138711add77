CREATE TABLE DocumentTestRoot (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    name TEXT
);
CREATE TABLE DocumentTestItem (
    sqlID INTEGER PRIMARY KEY,
    ID TEXT,
    lastModificationDate TEXT,
    name TEXT
);
-- Lets a test make a save's statement fail.
CREATE TRIGGER DocumentTestItemRefusesInsert BEFORE INSERT ON DocumentTestItem WHEN NEW.name = 'refused'
BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END;
