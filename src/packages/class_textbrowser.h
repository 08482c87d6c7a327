#pragma once

#include <QTextBrowser>

// The article view of one tab: read-only, with a blank border round the text.
class TextBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    explicit TextBrowser(QWidget *parent = nullptr);

    // The pictures and style sheets an article names: a regular local file
    // of at most 32 MiB, by a relative name or a path, or a data: URL. Any
    // other resource is not shown.
    QVariant loadResource(int type, const QUrl &name) override;

    // Draws the links of the page shown in `link` where they are drawn in
    // `previous`. A page takes its link colour from the application's palette
    // as it is loaded and keeps it, so a palette set later reaches the pages
    // already shown only through here. A link the page colours itself keeps
    // its colour, unless the page chose `previous` for it.
    void recolorLinks(const QColor &previous, const QColor &link);
};
