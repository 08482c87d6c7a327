#include "class_textbrowser.h"

TextBrowser::TextBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
    setReadOnly(true);
    setMinimumWidth(300);
    setViewportMargins(25, 15, 25, 15);
    setHtml(QString());
    setAccessibleName(QStringLiteral("Текст статьи"));
}
