-- One table without the title column: the program stops before the fill.
CREATE TABLE good(id INTEGER PRIMARY KEY, name TEXT, tom TEXT, title TEXT, content TEXT);
INSERT INTO good(name, tom, title, content) VALUES ('Имя', 'Том', 'Статья', '<p>текст</p>');
CREATE TABLE bad(id INTEGER PRIMARY KEY, name TEXT, tom TEXT, heading TEXT, content TEXT);
INSERT INTO bad(name, tom, heading, content) VALUES ('Имя', 'Том', 'Статья', '<p>текст</p>');
