#include "core/output.h"
#include "core/settings_json.h"
#include "core/site.h"
#include "core/startup.h"
#include "packages/class_tabwidget.h"
#include "packages/class_textbrowser.h"
#include "tarvelin.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

void PrimaryWindow::save_file_html()
{
    const TreeSelection selection = get_index_tree();
    if (!selection.has_selection || !selection.headings || selection.headings->size() < 3) {
        return;
    }
    const QStringList &h = *selection.headings;
    const std::optional<core::Value> content =
        article_content(tuple_from_database.at(size_t(index_select_tree)), !m_hit_expression.isEmpty());
    if (!content) {
        return;
    }

    const QString path = core::export_file_name(h[0], h[1], h[2]);
    const QByteArray text = core::export_text(h[0], h[1], h[2], content->bytes(), core::platform_line_break());
    if (!core::write_whole_file(path, text)) {
        // A missing saved_files/ folder or a full disk: say so rather than
        // let the reader look for a file in vain. An older export of the
        // same name stays as it was.
        show_message_statusbar(QStringLiteral("Не удалось сохранить файл: ") + path);
    }
}

void PrimaryWindow::print_active_tab()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Тарвелин -- Предпросмотр печати"));
    TextBrowser *view = list_text_browser.value(tabwidget->currentIndex());
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [view](QPrinter *target) {
        if (view) {
            view->print(target);
        }
    });
    dialog.exec();
}

void PrimaryWindow::open_help()
{
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QFileInfo(QStringLiteral("settings/Help_Trvn.html")).absoluteFilePath()));
}

void PrimaryWindow::about_app()
{
    QMessageBox::about(this, QStringLiteral("Тарвелин -- О программе"),
                       core::about_text(m_site.author, m_site.email, m_site.site));
}

namespace {

// Replies beyond this size are no version file.
constexpr qint64 max_version_reply = 64 * 1024;

} // namespace

PrimaryWindow::UpdateOutcome PrimaryWindow::check_version_program()
{
    if (m_site.site.isEmpty()) {
        return UpdateOutcome::Off;
    }
    auto failed = [this] {
        QMessageBox::critical(this, core::error_box_title, core::connection_error_text());
        return UpdateOutcome::Failed;
    };
    const std::optional<QUrl> site = core::update_site(m_site.site);
    if (!site) {
        return failed();
    }

    QNetworkAccessManager network;
    QNetworkRequest request(core::version_file_url(*site));
    request.setHeader(QNetworkRequest::UserAgentHeader, QString(QStringLiteral("Trvn/") + core::program_version));
    // The transfer time-out starts again with every byte; the deadline below
    // bounds the whole wait.
    request.setTransferTimeout(m_site.timeout_ms);
    QNetworkReply *reply = network.get(request);
    bool too_large = false;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &too_large](qint64 received, qint64 total) {
        if (received > max_version_reply || total > max_version_reply) {
            too_large = true;
            reply->abort();
        }
    });
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(m_site.timeout_ms);
    m_version_wait = &loop;
    if (!reply->isFinished()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    m_version_wait = nullptr;
    if (m_close_requested) {
        // The window was asked to close during the wait: no box holds it
        // back, whatever the site said or did not say.
        reply->abort();
        reply->deleteLater();
        request_close();
        return UpdateOutcome::Failed;
    }

    // Only the body counts, whatever the status, but an HTTP answer there
    // must be: no connection, a TLS failure or a time-out is a failed check.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const QByteArray body = reply->read(max_version_reply + 1);
    reply->deleteLater();
    if (!answered || too_large || body.size() > max_version_reply ||
        reply->error() == QNetworkReply::OperationCanceledError) {
        return failed();
    }
    const std::optional<QJsonValue> value = core::parse_settings_json(body);
    if (!value || !value->isString()) {
        return failed();
    }
    const QString version = value->toString();
    const std::optional<bool> newer = core::is_newer_version(core::program_version, version);
    if (!newer) {
        return failed();
    }
    if (!*newer) {
        return UpdateOutcome::NoNewerVersion;
    }

    const QString root = core::site_root(*site);
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Тарвелин -- Обновление программы"),
                    core::new_version_text(core::program_version, version, root),
                    QMessageBox::Open | QMessageBox::Close, this);
    box.button(QMessageBox::Open)->setText(QStringLiteral("Открыть в браузере"));
    box.button(QMessageBox::Close)->setText(QStringLiteral("Закрыть"));
    box.setDefaultButton(QMessageBox::Open);
    box.exec();
    if (box.clickedButton() == box.button(QMessageBox::Open)) {
        QDesktopServices::openUrl(QUrl(root));
    }
    return UpdateOutcome::NewerVersion;
}

void PrimaryWindow::check_version_from_menu()
{
    if (check_version_program() == UpdateOutcome::NoNewerVersion) {
        QMessageBox::about(this, QStringLiteral("Тарвелин -- Обновление программы"), core::latest_version_text());
    }
}
