-- Two volumes as the collection builder writes them, one article long
-- enough to need overflow pages.
CREATE TABLE "Сказки"(id INTEGER PRIMARY KEY, name TEXT, tom TEXT, title TEXT, content TEXT);
INSERT INTO "Сказки"(name, tom, title, content) VALUES
    ('Сказки', 'Том 1', 'Колобок [1]', '<p>Жили-были старик со старухой. <font color="#000000">Ёлка</font>, ёж и ещё чёрный кот.</p>'),
    ('Сказки', 'Том 1', 'Репка', '<p>Посадил дед репку; выросла репка большая-пребольшая.</p>'),
    ('Сказки', 'Том 2', 'Теремок', '<p>Стоит в поле теремок, он не низок, не высок.</p>');
CREATE TABLE "Статьи"(id INTEGER PRIMARY KEY, name TEXT, tom TEXT, title TEXT, content TEXT);
INSERT INTO "Статьи"(name, tom, title, content) VALUES
    ('Статьи', 'О книгах', 'Мир книги', '<p>Книги и мир: «чтение» — это 2024 г. веб-страница don''t</p>'),
    ('Статьи', 'О книгах', 'Длинная', '<p>' || replace(hex(zeroblob(300)), '00', 'слово ') || '</p>');
