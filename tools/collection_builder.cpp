/*
 * Connects the process's arguments and standard streams to builder::run().
 */
#include "builder_cli.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Must exist before QCoreApplication::arguments() is called below.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return builder::run(QCoreApplication::arguments().mid(1), out, err);
}
