-- The other things a database file may hold beside its tables: an index,
-- a view, a trigger, a table without rowid and SQLite's own sequence table.
CREATE TABLE a(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, tom TEXT, title TEXT, content TEXT);
INSERT INTO a(name, tom, title, content) VALUES ('Имя', 'Том', 'Статья', '<p>старик</p>'), ('Имя', 'Том 2', 'Ёлка', '<p>ёлка</p>');
CREATE INDEX a_title ON a(title);
CREATE VIEW v AS SELECT * FROM a;
CREATE TRIGGER a_insert AFTER INSERT ON a BEGIN UPDATE a SET content = content WHERE id = new.id; END;
CREATE TABLE w(id TEXT PRIMARY KEY, name TEXT, tom TEXT, title TEXT, content TEXT) WITHOUT ROWID;
INSERT INTO w VALUES ('x', 'Имя', 'Том', 'Статья', '<p>мир</p>');
