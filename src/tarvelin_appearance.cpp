// The window's appearance: the saved geometry, the reading font and its
// dialog, the light and dark themes with their icons, and the theme change.

#include "core/appearance.h"
#include "core/paths.h"
#include "core/settings_json.h"
#include "packages/class_tabwidget.h"
#include "packages/class_textbrowser.h"
#include "packages/picture_files.h"
#include "tarvelin.h"

#include <QApplication>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

// Carries the window's look between runs and applies it within one. The geometry goes through a
// QSettings object, which load_geometry_window() must have made before memorize_position_window()
// uses it; the font and the theme marker share one settings file. color_font is the state in
// common: icons and the start theme are both picked from it, so load_save_font() has to run before
// either. A new font reaches the open tabs at once, while a new theme only stores its marker and
// closes the window for a restart.
void PrimaryWindow::load_geometry_window()
{
    set_geometry_window = new QSettings(QStringLiteral("Trvn"), QStringLiteral("Tarvelin"), this);
    // On a first run the value is an empty array, which restoreGeometry() rejects, leaving the
    // window's geometry as it was.
    restoreGeometry(set_geometry_window->value(QStringLiteral("geometry"), QByteArray()).toByteArray());
}

void PrimaryWindow::memorize_position_window()
{
    set_geometry_window->setValue(QStringLiteral("geometry"), saveGeometry());
    // Written now: a restart replaces this process before any destructor runs.
    set_geometry_window->sync();
}

void PrimaryWindow::load_save_font()
{
    const core::FontSettings defaults;
    font_for_read = QFont(defaults.family, defaults.point_size);
    const core::SettingsRead read = core::read_settings_file(core::font_file);
    // A missing file and an unreadable one end alike: every status but Ok gives the defaults,
    // marker included.
    const core::FontSettings settings =
        read.status == core::SettingsRead::Status::Ok ? core::font_settings_from_json(read.value) : defaults;
    font_for_read.setFamily(settings.family);
    font_for_read.setPointSize(settings.point_size);
    color_font = settings.marker;
}

bool PrimaryWindow::save_font()
{
    return core::write_settings_file(
        core::font_file, core::font_settings_json(font_for_read.family(), font_for_read.pointSize(), color_font));
}

QIcon PrimaryWindow::theme_icon(const QString &name) const
{
    return icon_from_file(core::icon_file_for_theme(name, core::theme_for_marker(color_font)));
}

void PrimaryWindow::theme_change(const QPalette &palette)
{
    // Read before setPalette(), which replaces it: recolorLinks() below needs the old link colour
    // as well as the new one.
    const QColor previous_link = QApplication::palette().color(QPalette::Link);
    QApplication::setPalette(palette);
    for (QObject *child : children()) {
        if (child->isWidgetType()) {
            static_cast<QWidget *>(child)->setPalette(palette);
        }
    }
    // The saved tabs were loaded under the palette before this one.
    for (TextBrowser *view : list_text_browser) {
        view->recolorLinks(previous_link, palette.color(QPalette::Link));
    }
    update();
}

namespace {

void apply_theme(PrimaryWindow &window, const core::Theme &theme)
{
    QPalette palette(QColor(theme.base));
    // A theme with an empty link colour keeps the link roles that QPalette set by itself.
    if (!theme.link.isEmpty()) {
        palette.setColor(QPalette::Link, QColor(theme.link));
        palette.setColor(QPalette::LinkVisited, QColor(theme.link_visited));
    }
    window.theme_change(palette);
    window.color_font = theme.marker;
    window.setStyleSheet(core::article_view_style(theme));
}

} // namespace

void PrimaryWindow::theme_light()
{
    apply_theme(*this, core::light_theme());
}

void PrimaryWindow::theme_dark()
{
    apply_theme(*this, core::dark_theme());
}

void PrimaryWindow::apply_saved_theme()
{
    if (core::marker_is_light(color_font)) {
        theme_light();
    } else {
        theme_dark();
    }
}

void PrimaryWindow::ask_theme_change(const QString &which, const QString &marker)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Тарвелин -- Изменение темы"), core::theme_question(which),
                    QMessageBox::Open | QMessageBox::Close, this);
    box.button(QMessageBox::Open)->setText(QStringLiteral("ОК"));
    box.button(QMessageBox::Close)->setText(QStringLiteral("Отмена"));
    box.setDefaultButton(QMessageBox::Open);
    box.exec();
    // Only OK goes on; Cancel and closing the box both leave the marker and the window untouched.
    if (box.clickedButton() != box.button(QMessageBox::Open)) {
        return;
    }
    color_font = marker;
    // Set before close(), which runs closeEvent() before it returns, so the exit already sees the
    // flag.
    restart = 1;
    close();
}

void PrimaryWindow::menu_theme_light()
{
    ask_theme_change(QStringLiteral("светлую"), core::light_marker);
}

void PrimaryWindow::menu_theme_dark()
{
    ask_theme_change(QStringLiteral("темную"), core::dark_marker);
}

void PrimaryWindow::font_change()
{
    QFontDialog dialog(QFont(font_for_read), this);
    // What the dialog shows at first: for a family that is not installed it
    // selects another one, and OK on that untouched selection is no choice.
    const QFont offered = dialog.currentFont();
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const QFont chosen = dialog.selectedFont();
    // With a saved family that is missing, the dialog may offer another at 12 points: OK at once
    // keeps the saved name, while raising the size to 14 takes over both the offered family and
    // 14.
    if (chosen.family() == offered.family() && chosen.pointSize() == offered.pointSize()) {
        return;
    }
    font_for_read.setFamily(chosen.family());
    font_for_read.setPointSize(chosen.pointSize());
    apply_font_tabs();
}

void PrimaryWindow::apply_font_tabs()
{
    const int current = tabwidget->currentIndex();
    for (int i = 0; i < tabwidget->count(); ++i) {
        tabwidget->setCurrentIndex(i);
        // Relies on list_text_browser holding the views in tab order, one for each tab.
        list_text_browser[i]->setFont(font_for_read);
    }
    tabwidget->setCurrentIndex(current);
}
