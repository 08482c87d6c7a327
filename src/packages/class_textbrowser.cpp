#include "class_textbrowser.h"

TextBrowser::TextBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
    setReadOnly(true);
    setMinimumWidth(300);
    setViewportMargins(25, 15, 25, 15);
    setHtml(QString());
    setAccessibleName(QStringLiteral("Текст статьи"));
    // A click on a link only reports it (anchorClicked): the window decides
    // where it leads, and the view never loads a file or a URL by itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}
