#include "tarvelin.h"

#include "core/output.h"
#include "packages/class_textbrowser.h"
#include "packages/class_tabwidget.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QUrl>

void PrimaryWindow::save_file_html()
{
    const TreeSelection selection = get_index_tree();
    if (!selection.has_selection || !selection.headings || selection.headings->size() < 3) {
        return;
    }
    const QStringList &h = *selection.headings;
    const core::ArticleRow &row = tuple_from_database.at(size_t(index_select_tree));
    const QByteArray content = row.size() > core::FieldContent ? row[core::FieldContent].bytes() : QByteArray();

    const QString path = core::export_file_name(h[0], h[1], h[2]);
    QSaveFile file(path);
    const QByteArray text = core::export_text(h[0], h[1], h[2], content, core::platform_line_break());
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        // A missing saved_files/ folder or a heading that no file name may
        // hold: say so rather than let the reader look for a file in vain.
        show_message_statusbar(QStringLiteral("Не удалось сохранить файл ") + path);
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
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(QStringLiteral("settings/Help_Trvn.html")).absoluteFilePath()));
}

void PrimaryWindow::about_app()
{
    QMessageBox::about(this, QStringLiteral("Тарвелин -- О программе"),
                       core::about_text(core::author_name, core::contact_email, core::site_address));
}

void PrimaryWindow::check_version_from_menu()
{
}
