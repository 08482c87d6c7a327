#pragma once

#include <QTextBrowser>

// The article view of one tab: read-only, with a blank border round the text.
class TextBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    explicit TextBrowser(QWidget *parent = nullptr);
};
