#pragma once

#include <QStringList>

class QTextStream;

namespace builder {

// Runs the collection builder on the command-line arguments that follow the
// program name; reports go to `out`, errors to `err`. Returns the exit status:
// 0 done, 1 the build failed, 2 the arguments are wrong.
int run(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace builder
