// Writes one collection database for each SQL script given, as the seeds of
// the collection fuzzer: make_collection_seeds OUT_DIR SCRIPT.sql...
// The pages are 512 bytes, the smallest SQLite allows, so that a seed of a
// few tables stays a few kilobytes for the fuzzer to change.

#include "core/sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_collection_seeds OUT_DIR SCRIPT.sql...\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const QString script = QString::fromLocal8Bit(argv[i]);
        QFile file(script);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        const QString database = out.filePath(QFileInfo(script).completeBaseName() + QStringLiteral(".db"));
        QFile::remove(database);
        try {
            core::Connection db(database, core::Connection::Mode::ReadWriteCreate);
            db.execute(QStringLiteral("PRAGMA page_size = 512;") + QString::fromUtf8(file.readAll()));
        } catch (const core::DatabaseError &error) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.what());
            return 1;
        }
    }
    return 0;
}
