#pragma once

// The maker's site and details (built in, or from the site file) and the
// update check's logic: the address it asks, the judgement of the site's
// answer against the program's version, and the texts of its boxes.

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

namespace core {

// The maker's site, how to reach the author, and how long the update check
// waits. Built-in values come from the build; settings/site.json may
// override any of them. An empty site turns the update check off.
struct SiteSettings
{
    QString site;
    QString email;
    QString author;
    int timeout_ms = 5000;
};

SiteSettings built_in_site_settings();
// `value` is what settings/site.json held, or anything else for none; keys
// that are missing or of the wrong type keep their built-in values.
SiteSettings site_settings_from_json(const QJsonValue &value);

// The site as an address the update check may ask: https with a host.
std::optional<QUrl> update_site(const QString &site);
QUrl version_file_url(const QUrl &site);
// Scheme and host (and port), without a final "/".
QString site_root(const QUrl &site);

// The digits of a version once its dots are gone; nullopt when anything
// else is left or nothing at all.
std::optional<QString> version_digits(const QString &version);
// True when `site_version` names a later release than `program_version`;
// nullopt when either is no version. Compared as whole numbers of any size.
std::optional<bool> is_newer_version(const QString &program_version, const QString &site_version);

// Answers beyond this size are no version file.
inline constexpr qint64 max_version_reply = 64 * 1024;

// What the site's answer to the update check says.
struct VersionVerdict
{
    enum class Kind {
        Failed,    // no whole answer: no connection, a TLS failure, a time-out
        Malformed, // an answer that names no version
        Newer,     // the site names a later release than this program's
        NotNewer,  // the site names this release or an earlier one
    };
    Kind kind = Kind::Failed;
    // The site's version as it wrote it, for Newer and NotNewer.
    QString site_version;
};

// `body` is the body of the site's HTTP answer, whatever its status, or
// nullopt when no whole answer came. The answer is a JSON text holding the
// version, with or without a byte-order mark and white space around it.
VersionVerdict judge_version_reply(const std::optional<QByteArray> &body, const QString &program_version);

QString connection_error_text();
QString new_version_text(const QString &program_version, const QString &site_version, const QString &root);
QString latest_version_text();
// The menu's answer when no site is set.
QString update_check_off_text();

} // namespace core
