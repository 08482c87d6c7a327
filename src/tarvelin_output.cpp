// The window's output: export of the article, print preview, help, the
// about box and the update check (its exchange with the site and its boxes;
// the judgement of the answer is core::judge_version_reply).

#include "core/output.h"
#include "core/paths.h"
#include "core/settings_json.h"
#include "core/site.h"
#include "core/startup.h"
#include "packages/class_tabwidget.h"
#include "packages/class_textbrowser.h"
#include "tarvelin.h"

#include <QDesktopServices>
#include <QDir>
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
    const QString page = QFileInfo(core::help_file).absoluteFilePath();
    // No handler for local pages, or a handler that refused: the reader
    // learns where the page lies and can open it by hand.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page))) {
        show_message_statusbar(core::help_failed_text + QDir::toNativeSeparators(page));
    }
}

void PrimaryWindow::about_app()
{
    QMessageBox::about(this, QStringLiteral("Тарвелин -- О программе"),
                       core::about_text(m_site.author, m_site.email, m_site.site));
}

PrimaryWindow::UpdateOutcome PrimaryWindow::check_version_program()
{
    if (m_site.site.isEmpty()) {
        return UpdateOutcome::Off;
    }
    const std::optional<QUrl> site = core::update_site(m_site.site);
    if (!site) {
        show_update_failure();
        return UpdateOutcome::Failed;
    }
    const std::optional<QByteArray> reply = fetch_version_reply(core::version_file_url(*site));
    if (m_close_requested) {
        // The window was asked to close during the wait: no box holds it
        // back, whatever the site said or did not say.
        request_close();
        return UpdateOutcome::Failed;
    }
    const core::VersionVerdict verdict = core::judge_version_reply(reply, core::program_version);
    switch (verdict.kind) {
    case core::VersionVerdict::Kind::NotNewer:
        return UpdateOutcome::NoNewerVersion;
    case core::VersionVerdict::Kind::Newer:
        show_new_version(verdict.site_version, core::site_root(*site));
        return UpdateOutcome::NewerVersion;
    case core::VersionVerdict::Kind::Failed:
    case core::VersionVerdict::Kind::Malformed:
        break;
    }
    show_update_failure();
    return UpdateOutcome::Failed;
}

std::optional<QByteArray> PrimaryWindow::fetch_version_reply(const QUrl &url)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString(QStringLiteral("Trvn/") + core::program_version));
    // The transfer time-out starts again with every byte; the deadline below
    // bounds the whole wait.
    request.setTransferTimeout(m_site.timeout_ms);
    QNetworkReply *reply = network.get(request);
    bool too_large = false;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &too_large](qint64 received, qint64 total) {
        if (received > core::max_version_reply || total > core::max_version_reply) {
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
    if (!reply->isFinished()) {
        // A close request ended the wait.
        reply->abort();
        reply->deleteLater();
        return std::nullopt;
    }

    // Only the body counts, whatever the status, but an HTTP answer there
    // must be: no connection, a TLS failure or a time-out is no answer.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const QByteArray body = reply->read(core::max_version_reply + 1);
    reply->deleteLater();
    if (!answered || too_large || reply->error() == QNetworkReply::OperationCanceledError) {
        return std::nullopt;
    }
    return body;
}

void PrimaryWindow::show_update_failure()
{
    QMessageBox::critical(this, core::error_box_title, core::connection_error_text());
}

void PrimaryWindow::show_new_version(const QString &site_version, const QString &root)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Тарвелин -- Обновление программы"),
                    core::new_version_text(core::program_version, site_version, root),
                    QMessageBox::Open | QMessageBox::Close, this);
    box.button(QMessageBox::Open)->setText(QStringLiteral("Открыть в браузере"));
    box.button(QMessageBox::Close)->setText(QStringLiteral("Закрыть"));
    box.setDefaultButton(QMessageBox::Open);
    box.exec();
    if (box.clickedButton() == box.button(QMessageBox::Open)) {
        QDesktopServices::openUrl(QUrl(root));
    }
}

void PrimaryWindow::check_version_from_menu()
{
    switch (check_version_program()) {
    case UpdateOutcome::NoNewerVersion:
        QMessageBox::about(this, QStringLiteral("Тарвелин -- Обновление программы"), core::latest_version_text());
        break;
    case UpdateOutcome::Off:
        // Asked for by the reader: say why nothing was asked.
        QMessageBox::information(this, QStringLiteral("Тарвелин -- Проверка обновления"),
                                 core::update_check_off_text());
        break;
    case UpdateOutcome::Failed:
    case UpdateOutcome::NewerVersion:
        // The reader has seen the error box or the new-version box already.
        break;
    }
}
