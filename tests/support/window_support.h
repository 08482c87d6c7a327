#pragma once

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QUrl>

class PrimaryWindow;

// The content tree's item at `path` ("name/tom/title", or a shorter path
// for a heading), found by exact texts; invalid when there is none.
QModelIndex tree_item(const PrimaryWindow &window, const QString &path);
// The same for headings that may hold "/" themselves.
QModelIndex tree_item(const PrimaryWindow &window, const QStringList &headings);

// The path of the tree's selected item ("name/tom/title"), or "<none>".
QString selected_path(const PrimaryWindow &window);

// Stands in for the desktop's handler of a URL scheme
// (QDesktopServices::setUrlHandler) and remembers what it was asked to open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};
