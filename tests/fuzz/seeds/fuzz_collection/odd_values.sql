-- Values of every storage class in the heading and content columns, extra
-- columns after content and a table name that needs quoting.
CREATE TABLE "Том ""первый"" ; DROP"(k, name, tom, title, content, sixth, seventh);
INSERT INTO "Том ""первый"" ; DROP" VALUES
    (1, 7, 2.5, 'число', 'текст', 'extra', 'extra'),
    (2, NULL, 'Том', x'00ff', x'd0b0d0b1', NULL, 3),
    (3, 'Имя', 'Том', 'Статья', NULL, 1.0, 'x'),
    ('четыре', 'Имя', 'Том', 'Статья', 42, '', ''),
    (5, 'a/b', 'c', 'd', '<p>#000000 [1] * ? : < > |</p>', x'', '');
