// The maker's details and the update check's logic: the built-in details
// and those of the site file, the address the check asks, the judgement of
// the site's answer, and the texts of the check's boxes.

#include "site.h"

#include "settings_json.h"

#include <QJsonObject>
#include <QStringList>

// The built-in details come from the build alone: the CMake cache variables
// of the same names, with their defaults, in src/CMakeLists.txt.
#if !defined(TARVELIN_SITE) || !defined(TARVELIN_EMAIL) || !defined(TARVELIN_AUTHOR)
#error "the build defines TARVELIN_SITE, TARVELIN_EMAIL and TARVELIN_AUTHOR"
#endif

namespace core {

// Turns settings and a site's reply into plain values and box texts, with no network or file
// access of its own. Details flow from the build's constants through the optional JSON overrides;
// the resulting site text must pass update_site before version_file_url or site_root, which check
// nothing themselves, can build on it. A reply goes to judge_version_reply, which parses it and
// leaves the ordering to is_newer_version, itself built on version_digits. The functions share no
// state, so a result depends on the arguments and the build alone.
SiteSettings built_in_site_settings()
{
    SiteSettings settings;
    settings.site = QString::fromUtf8(TARVELIN_SITE);
    settings.email = QString::fromUtf8(TARVELIN_EMAIL);
    settings.author = QString::fromUtf8(TARVELIN_AUTHOR);
    return settings;
}

// Starts from the built-in details and overwrites field by field. Anything but a JSON object
// becomes an empty object here, so each lookup fails its type test and the built-in details come
// back whole.
SiteSettings site_settings_from_json(const QJsonValue &value)
{
    SiteSettings settings = built_in_site_settings();
    const QJsonObject object = value.toObject();
    auto text = [&](const char *key, QString &target) {
        const QJsonValue entry = object.value(QLatin1String(key));
        if (entry.isString()) {
            target = entry.toString();
        }
    };
    text("site", settings.site);
    text("email", settings.email);
    text("author", settings.author);
    const QJsonValue timeout = object.value(QLatin1String("timeout_ms"));
    // The upper bound is one day, 86400000 ms, which fits an int, so the cast below cannot
    // overflow. Zero is accepted; -1, 1500.5 or a larger number leaves the default of 5000.
    if (is_whole_number(timeout) && timeout.toDouble() >= 0 && timeout.toDouble() <= 24 * 3600 * 1000) {
        settings.timeout_ms = int(timeout.toDouble());
    }
    return settings;
}

std::optional<QUrl> update_site(const QString &site)
{
    // Strict mode rejects malformed text instead of repairing it. QUrl lowercases the scheme, so
    // "HTTPS" passes the comparison below too.
    const QUrl url(site, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

QUrl version_file_url(const QUrl &site)
{
    // Host, port and user info stay; a path such as /a/b?x=1 is dropped, so the file is looked for
    // at the root of the host.
    QUrl url = site.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    url.setPath(QStringLiteral("/uploads/version.json"));
    return url;
}

QString site_root(const QUrl &site)
{
    // User info goes as well, unlike in version_file_url, so a name or password in the setting
    // does not get into a text built from this.
    return site.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

std::optional<QString> version_digits(const QString &version)
{
    QString digits = version;
    // Dots vanish wherever they stand: "1.2.3" becomes "123", and ".." becomes empty and is
    // refused.
    digits.remove(QLatin1Char('.'));
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : digits) {
        // Compared with ASCII digits rather than by QChar::isDigit, which also accepts digits of
        // other scripts; those would upset the text comparison in is_newer_version.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    return digits;
}

// Works on digit strings, so a long version cannot overflow an integer. For "0.9.8" against
// "1.0.0" the digits are 098 and 100; stripped to 98 and 100, the second is longer and so newer.
std::optional<bool> is_newer_version(const QString &program_version, const QString &site_version)
{
    std::optional<QString> mine = version_digits(program_version);
    std::optional<QString> theirs = version_digits(site_version);
    if (!mine || !theirs) {
        return std::nullopt;
    }
    auto strip = [](QString &digits) {
        qsizetype zeros = 0;
        // Stops before the last digit, so "0.0" is left as "0" and not as an empty string.
        while (zeros + 1 < digits.size() && digits[zeros] == QLatin1Char('0')) {
            ++zeros;
        }
        digits.remove(0, zeros);
    };
    strip(*mine);
    strip(*theirs);
    // Same number of digits: the text order is the numeric order.
    if (mine->size() != theirs->size()) {
        // Holds only because leading zeros are gone: more digits then means a larger number.
        return mine->size() < theirs->size();
    }
    return *mine < *theirs;
}

VersionVerdict judge_version_reply(const std::optional<QByteArray> &body, const QString &program_version)
{
    if (!body) {
        return {VersionVerdict::Kind::Failed, {}};
    }
    // The size is tested first, so an oversized reply is never parsed; exactly 65536 bytes still
    // is. Both failures end as nullopt and share the Malformed branch below, as does a bare number
    // such as 1.2 without quotes.
    const std::optional<QJsonValue> value =
        body->size() > max_version_reply ? std::nullopt : parse_settings_json(*body);
    if (!value || !value->isString()) {
        return {VersionVerdict::Kind::Malformed, {}};
    }
    const QString version = value->toString();
    const std::optional<bool> newer = is_newer_version(program_version, version);
    if (!newer) {
        return {VersionVerdict::Kind::Malformed, {}};
    }
    return {*newer ? VersionVerdict::Kind::Newer : VersionVerdict::Kind::NotNewer, version};
}

QString connection_error_text()
{
    return QStringLiteral("\nОшибка соединения с сайтом...\nПроверьте соединение с Интернет...\n");
}

QString new_version_text(const QString &program_version, const QString &site_version, const QString &root)
{
    // The join puts breaks only between entries, so the empty first and last entries are what give
    // the box its blank edge lines.
    return QStringList{
        QString(),
        QStringLiteral("На сайте вышла новая версия программы:"),
        QString(),
        QStringLiteral("Ваша  версия -- ") + program_version,
        QStringLiteral("Новая версия -- ") + site_version,
        QString(),
        QStringLiteral("В данный момент автоматическое обновление недоступно."),
        QString(),
        QStringLiteral("Для загрузки рекомендуется перейти на сайт:"),
        QString(),
        root,
        QString(),
    }
        .join(QLatin1Char('\n'));
}

QString latest_version_text()
{
    return QStringLiteral("\nВы используете программу последней версии...\n");
}

QString update_check_off_text()
{
    return QStringList{
        QString(),
        QString(12, QLatin1Char(' ')) + QStringLiteral("Проверка обновления выключена:"),
        QString(20, QLatin1Char(' ')) + QStringLiteral("адрес сайта программы не задан"),
        QString(),
    }
        .join(QLatin1Char('\n'));
}

} // namespace core
