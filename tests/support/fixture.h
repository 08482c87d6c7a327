#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace fixture {

struct Article
{
    QString name;
    QString tom;
    QString title;
    QString content;
};

struct Table
{
    QString name;
    std::vector<Article> articles;
    // Extra columns after content, each filled with a constant.
    QStringList extra_columns;
};

// Writes a collection database with the given tables (leading column "id").
void write_collection(const QString &path, const std::vector<Table> &tables);

// Runs SQL against a database file opened read-write.
void execute(const QString &path, const QString &sql);

QByteArray file_bytes(const QString &path);

} // namespace fixture
