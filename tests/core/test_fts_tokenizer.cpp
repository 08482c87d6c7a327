/*
 * Checks the FTS5 tokenizer that core registers, at two levels. The tokens function calls a
 * tokenizer directly through the FTS5 C API and records every token with its byte range, which
 * allows comparison with unicode61 and exact checks around markup and stems. The Table helper then
 * runs real MATCH and highlight queries over a temporary database, to show what those tokens mean
 * for a search. A connection must have the tokenizer registered before a table or a lookup names
 * it there.
 */
#include "core/fts_tokenizer.h"
#include "core/sqlite.h"

#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// The tokens of a text as "token@start-end", colocated ones as "+token@...".
QStringList tokens(sqlite3 *db, const char *name, const QByteArray &text, int flags)
{
    fts5_api *fts5 = nullptr;
    sqlite3_stmt *statement = nullptr;
    // FTS5 hands out its API through this SQL function: stepping the statement writes the API
    // pointer into the variable bound below. The binding works only with the exact type name
    // fts5_api_ptr.
    sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr);
    sqlite3_bind_pointer(statement, 1, &fts5, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    // A failed prepare leaves the statement null, and the calls after it then do no work, so a
    // failure at any of these steps shows up here as a null pointer.
    if (!fts5) {
        return {QStringLiteral("no fts5")};
    }
    void *user_data = nullptr;
    fts5_tokenizer api = {};
    Fts5Tokenizer *tokenizer = nullptr;
    if (fts5->xFindTokenizer(fts5, name, &user_data, &api) != SQLITE_OK ||
        api.xCreate(user_data, nullptr, 0, &tokenizer) != SQLITE_OK) {
        return {QStringLiteral("no tokenizer")};
    }
    QStringList result;
    // The lambda captures nothing, because it must convert to a plain C function pointer; the
    // result list comes in through the context argument. Its flags describe one token, unlike the
    // outer flags, which give the reason for tokenizing. The token has an explicit length and
    // needn't end in a zero byte. Start and end count bytes of the UTF-8 text, so a word of two
    // Cyrillic letters at the start is at 0-4.
    auto collect = [](void *context, int flags, const char *token, int size, int start, int end) {
        static_cast<QStringList *>(context)->append(
            QStringLiteral("%1%2@%3-%4")
                .arg(flags & FTS5_TOKEN_COLOCATED ? QStringLiteral("+") : QString(), QString::fromUtf8(token, size))
                .arg(start)
                .arg(end));
        // Any other code would make the tokenizer stop early.
        return SQLITE_OK;
    };
    const int rc = api.xTokenize(tokenizer, &result, flags, text.constData(), int(text.size()), collect);
    api.xDelete(tokenizer);
    // Tokens collected before an error stay in the list, with the error as its last entry.
    if (rc != SQLITE_OK) {
        result.append(QStringLiteral("error %1").arg(rc));
    }
    return result;
}

struct Table
{
    // Declared before the connection, which needs its path; destruction runs in reverse, so the
    // database is closed before the directory is removed.
    QTemporaryDir dir;
    core::Connection db{dir.filePath(QStringLiteral("t.db")), core::Connection::Mode::ReadWriteCreate};

    explicit Table(const QStringList &rows)
    {
        // Must come before the CREATE statement, which looks the tokenizer up by the name in its
        // SQL text.
        core::register_folding_tokenizer(db.handle());
        db.execute(QStringLiteral("CREATE VIRTUAL TABLE t USING fts5(x, tokenize = 'unicode61_yo');"));
        for (const QString &row : rows) {
            core::Statement insert(db.handle(), QStringLiteral("INSERT INTO t(x) VALUES (?)"));
            insert.bind(1, row);
            insert.step();
        }
    }

    // The highlighted rows that `query` finds, in row order.
    QStringList search(const QString &query)
    {
        // The query is in FTS5 syntax, so a caller supplies the quotes, the prefix star and
        // operators such as AND. Sorting by rowid returns hits in the order of insertion, which
        // the expected lists rely on.
        core::Statement select(
            db.handle(), QStringLiteral("SELECT highlight(t, 0, '[', ']') FROM t WHERE x MATCH ? ORDER BY rowid"));
        select.bind(1, query);
        QStringList hits;
        while (select.step()) {
            hits.append(select.value(0).to_string());
        }
        return hits;
    }
};

} // namespace

class TestFtsTokenizer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void same_tokens_as_unicode61_data();
    void same_tokens_as_unicode61();
    void markup_makes_no_tokens_data();
    void markup_makes_no_tokens();
    void documents_carry_stems();
    void phrase_finds_inflected_forms_data();
    void phrase_finds_inflected_forms();
    void highlight_marks_the_original_text();
};

void TestFtsTokenizer::same_tokens_as_unicode61_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("russian with yo") << QByteArray("Ёжик и ЁЛКА, всё ещё: чёрный-кот.");
    // The literal is split before the d because a hex escape takes as many hex digits as follow,
    // and would read it as part of the no-break space.
    QTest::newRow("separators of russian text") << QByteArray("«мир» — свет – тьма… “а” „б” c\xc2\xa0"
                                                              "d");
    QTest::newRow("latin diacritics") << QByteArray("café naïve Ærø ÉCOLE");
    QTest::newRow("other cyrillic letters") << QByteArray("Ѐлка ђак іграшка Ґанок ӂ");
    QTest::newRow("letter after fast letters") << QByteArray("мирé словоѐ xyzü");
    // This is the letter е followed by a separate combining mark. The test's own folding replaces
    // only the single-character forms, so the tokenizer has to deal with the mark as unicode61
    // does.
    QTest::newRow("combining marks") << QByteArray("е\xcc\x88ж a\xcc\x81");
    QTest::newRow("cjk, emoji, ligature") << QByteArray("漢字 😀мир ﬁnal");
    QTest::newRow("zero-width space and BOM") << QByteArray("мир\xe2\x80\x8bсвет \xef\xbb\xbfслово");
    QTest::newRow("digits and mixed") << QByteArray("2025 год 3D-модель x86_64 x²y");
    // Broken sequences must give the same tokens and also the same byte ranges as unicode61.
    QTest::newRow("invalid utf-8") << QByteArray("мир \xd0 свет \xff\xfe ок \xd1");
    // unicode61 reads continuation bytes after a complete character as part
    // of it: an en dash with two of them reads as a letter.
    QTest::newRow("separators with stray continuation bytes")
        << QByteArray("x \xe2\x80\x93\x80\x80y \xc2\xab\x80\x80z \xe2\x80\xa6\xbf\xbfw \xd1\x91\x80\x80v");
    QTest::newRow("empty") << QByteArray("");
}

// Outside markup, and without the stems of a document, the tokens are
// those of unicode61 on the text with "ё" already read as "е".
void TestFtsTokenizer::same_tokens_as_unicode61()
{
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    core::Connection db(dir.filePath(QStringLiteral("t.db")), core::Connection::Mode::ReadWriteCreate);
    core::register_folding_tokenizer(db.handle());
    QByteArray folded = text;
    // Both forms of ё and the letter е take two bytes each, so the folded text keeps every offset
    // and the ranges can be compared directly. The capital may become a small letter because
    // unicode61 ignores case anyway.
    folded.replace("\xd1\x91", "\xd0\xb5").replace("\xd0\x81", "\xd0\xb5");
    for (const int flags : {FTS5_TOKENIZE_QUERY, FTS5_TOKENIZE_AUX}) {
        const QStringList ours = tokens(db.handle(), core::folding_tokenizer, text, flags);
        QCOMPARE(ours, tokens(db.handle(), "unicode61", folded, flags));
        // Two empty lists would also compare equal. This demands at least one token from each row
        // that has text, and none from the empty row.
        QCOMPARE(ours.isEmpty(), text.isEmpty());
    }
}

void TestFtsTokenizer::markup_makes_no_tokens_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("expected");
    // Ranges refer to the text with its markup. The opening p tag fills bytes 0 to 25, so Мир,
    // three letters of two bytes each, lies at 26-32.
    QTest::newRow("attributes holding words")
        << QByteArray("<p class=\"book\" lang=\"ru\">Мир <span style=\"color:#000000\">книги</span></p>")
        << QStringList{u"мир@26-32"_s, u"книги@61-71"_s};
    // An entity separates words and yields none itself. The six bytes of the first one lie at
    // 6-12, so свет starts at 12.
    QTest::newRow("entities between words")
        << QByteArray("мир&nbsp;свет&#160;тьма&#x2014;день&amp;ночь")
        << QStringList{u"мир@0-6"_s, u"свет@12-20"_s, u"тьма@26-34"_s, u"день@42-50"_s, u"ночь@55-63"_s};
    // Here the ampersand is ordinary text: a name or digits are lacking, g is not a hex digit, or
    // the semicolon is absent. The letters therefore count as words, as xg and x show.
    QTest::newRow("not an entity") << QByteArray("a&b &#;c &#xg; &x d&;e")
                                   << QStringList{u"a@0-1"_s,   u"b@2-3"_s,   u"c@7-8"_s,  u"xg@11-13"_s,
                                                  u"x@16-17"_s, u"d@18-19"_s, u"e@21-22"_s};
    // A tag ends the word before it even without a blank, so this gives three tokens and not one
    // whole word.
    QTest::newRow("tag inside a word") << QByteArray("кни<b>г</b>а")
                                       << QStringList{u"кни@0-6"_s, u"г@9-11"_s, u"а@15-17"_s};
    // A comment runs to its closing dashes, not to the first closing bracket, so the p tag within
    // it doesn't end it.
    QTest::newRow("comment") << QByteArray("a<!-- b <p> c -->d <!---->e")
                             << QStringList{u"a@0-1"_s, u"d@17-18"_s, u"e@26-27"_s};
    // An unclosed comment hides the rest of the text, whereas an unclosed tag, in a later row, is
    // read as plain words.
    QTest::newRow("unterminated comment") << QByteArray("a <!-- b c") << QStringList{u"a@0-1"_s};
    // Script content ends only at the end tag of the same name: the p end tag inside the string
    // doesn't count. Names match in any case, and a blank may follow the name in the end tag.
    QTest::newRow("script and style") << QByteArray(
                                             "a<script type=x>var b = \"</p>c\";</script >d<STYLE>p { e }</Style>f")
                                      << QStringList{u"a@0-1"_s, u"d@42-43"_s, u"f@65-66"_s};
    QTest::newRow("unterminated script") << QByteArray("a<script>b</scrip>c") << QStringList{u"a@0-1"_s};
    // The whole tag name has to match; merely beginning with style or script doesn't hide the
    // content.
    QTest::newRow("styled is an ordinary tag") << QByteArray("a<styled>b</styled>c<scripts>d")
                                               << QStringList{u"a@0-1"_s, u"b@9-10"_s, u"c@19-20"_s, u"d@29-30"_s};
    // Without its closing bracket this is no tag, so nothing is hidden and even the name is a
    // word.
    QTest::newRow("script start tag without its >")
        << QByteArray("a <script b") << QStringList{u"a@0-1"_s, u"script@3-9"_s, u"b@10-11"_s};
    // An opening bracket before a blank, a digit or the end of the text starts no tag.
    QTest::newRow("bare <") << QByteArray("a < b <1 c<")
                            << QStringList{u"a@0-1"_s, u"b@4-5"_s, u"1@7-8"_s, u"c@9-10"_s};
    QTest::newRow("unterminated tag") << QByteArray("a <p class=b c")
                                      << QStringList{u"a@0-1"_s, u"p@3-4"_s, u"class@5-10"_s, u"b@11-12"_s,
                                                     u"c@13-14"_s};
    QTest::newRow("declaration, processing instruction, end tag")
        << QByteArray("<!DOCTYPE html><?xml a?>b</c>d") << QStringList{u"b@24-25"_s, u"d@29-30"_s};
}

void TestFtsTokenizer::markup_makes_no_tokens()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    core::Connection db(dir.filePath(QStringLiteral("t.db")), core::Connection::Mode::ReadWriteCreate);
    core::register_folding_tokenizer(db.handle());
    // A query, highlight() and a document all read markup the same way.
    for (const int flags : {FTS5_TOKENIZE_QUERY, FTS5_TOKENIZE_AUX, FTS5_TOKENIZE_DOCUMENT}) {
        QStringList words = tokens(db.handle(), core::folding_tokenizer, text, flags);
        // (The stems of a document are another test's.)
        words.removeIf([](const QString &token) { return token.startsWith(u'+'); });
        QCOMPARE(words, expected);
    }
}

void TestFtsTokenizer::documents_carry_stems()
{
    QTemporaryDir dir;
    core::Connection db(dir.filePath(QStringLiteral("t.db")), core::Connection::Mode::ReadWriteCreate);
    core::register_folding_tokenizer(db.handle());
    // The seven letters of the first word take bytes 0-14, and its stem пакет carries that same
    // range, not one of its own ten bytes, so a hit on the stem marks the whole word. A word equal
    // to its stem, such as мир, gets no second token.
    const QByteArray text("Пакетов ЧЁРНОГО мир files кот");
    QCOMPARE(tokens(db.handle(), core::folding_tokenizer, text, FTS5_TOKENIZE_DOCUMENT),
             (QStringList{u"пакетов@0-14"_s, u"+пакет@0-14"_s, u"черного@15-29"_s, u"+черн@15-29"_s, u"мир@30-36"_s,
                          u"files@37-42"_s, u"кот@43-49"_s}));
    // Query words are not stemmed here. The caller decides whether to search for a stem or for an
    // exact form.
    QCOMPARE(tokens(db.handle(), core::folding_tokenizer, text, FTS5_TOKENIZE_QUERY),
             (QStringList{u"пакетов@0-14"_s, u"черного@15-29"_s, u"мир@30-36"_s, u"files@37-42"_s, u"кот@43-49"_s}));
}

// The queries already hold stems, as the pipeline would pass them on: the row for чёрный searches
// for черн.
void TestFtsTokenizer::phrase_finds_inflected_forms_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("hits");
    QTest::newRow("пакет finds пакетов") << u"\"пакет\""_s
                                         << QStringList{u"<p>Список [пакетов].</p>"_s, u"[Пакет] и мира"_s};
    QTest::newRow("мир finds миру and мира") << u"\"мир\""_s << QStringList{u"[Миру] [мир]."_s, u"Пакет и [мира]"_s};
    QTest::newRow("чёрный finds черного") << u"\"черн\""_s << QStringList{u"[Чёрного] кота нет"_s};
    // The match is on whole tokens, so Который is not found although it begins with the same
    // letters.
    QTest::newRow("кот finds кота, not который") << u"\"кот\""_s << QStringList{u"Чёрного [кота] нет"_s};
    // Only stems are added beside the words, so a full inflected form matches just the rows that
    // contain it as written.
    QTest::newRow("an inflected query word is exact") << u"\"пакетов\""_s << QStringList{u"<p>Список [пакетов].</p>"_s};
    QTest::newRow("prefix phrase") << u"\"кни\"*"_s << QStringList{u"[Книгами] полна"_s};
    // In пакетов both the word and its stem begin with the prefix, at one position, and the word
    // is still bracketed only once.
    QTest::newRow("prefix phrase over stems")
        << u"\"пак\"*"_s << QStringList{u"<p>Список [пакетов].</p>"_s, u"[Пакет] и мира"_s};
    QTest::newRow("two words") << u"\"пакет\" AND \"мир\""_s << QStringList{u"[Пакет] и [мира]"_s};
    QTest::newRow("two inflected words") << u"\"черн\" AND \"кот\""_s << QStringList{u"[Чёрного] [кота] нет"_s};
    QTest::newRow("markup word") << u"\"p\""_s << QStringList{};
}

// What the query pipeline hands on is a phrase of stems: the stems beside
// the words of a document let it find the inflected forms, and highlight()
// marks those forms as written.
void TestFtsTokenizer::phrase_finds_inflected_forms()
{
    QFETCH(QString, query);
    QFETCH(QStringList, hits);
    Table table({u"<p>Список пакетов.</p>"_s, u"Миру мир."_s, u"Чёрного кота нет"_s, u"Который час?"_s,
                 u"Книгами полна"_s, u"Пакет и мира"_s});
    QCOMPARE(table.search(query), hits);
}

void TestFtsTokenizer::highlight_marks_the_original_text()
{
    Table table({QStringLiteral("<p>Ёжик и ёлка, ёж и ежевика, café Ѐлка</p>")});
    // Query text passes through the same folding, so both the plain small letters and the capitals
    // with Ё find the word.
    for (const QString &query : {QStringLiteral("\"ежик\""), QStringLiteral("\"ЁЖИК\"")}) {
        QCOMPARE(table.search(query), QStringList{u"<p>[Ёжик] и ёлка, ёж и ежевика, café Ѐлка</p>"_s});
    }
    // The prefix reaches every word beginning with еж after folding, including ежевика, and cafe
    // finds café because diacritics are dropped. Ѐлка matches neither term and stays unmarked.
    QCOMPARE(table.search(QStringLiteral("\"еж\"* AND \"cafe\"")),
             QStringList{u"<p>[Ёжик] и ёлка, [ёж] и [ежевика], [café] Ѐлка</p>"_s});

    // A word in an attribute and in the text: only the text is marked, and
    // the page is otherwise the stored HTML byte for byte.
    Table page({QStringLiteral("<p class=\"книга\" title=\"Книги\">Книги &laquo;книга&raquo;</p><!-- книга -->"
                               "<script>var книга;</script>")});
    // The query is the stem, which equals neither Книги nor книга; both are found through the stem
    // stored beside them. The brackets fall between the quote entities and the word.
    QCOMPARE(page.search(QStringLiteral("\"книг\"")),
             QStringList{u"<p class=\"книга\" title=\"Книги\">[Книги] &laquo;[книга]&raquo;</p><!-- книга -->"_s
                         u"<script>var книга;</script>"_s});
}

QTEST_GUILESS_MAIN(TestFtsTokenizer)
#include "test_fts_tokenizer.moc"
