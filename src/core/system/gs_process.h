#pragma once
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace qm {

// The environment Ghostscript runs in: the caller's, less the variables that would
// add switches, search paths or a device behind the argument file's back.
QProcessEnvironment GsEnvironment();

// Runs a short probe of a Ghostscript program (no shell, stdin closed). Returns false
// when it cannot be started, crashes or exceeds the limit; `output` gets stdout.
bool RunGsProbe(const QString& exe, const QStringList& args, QByteArray& output,
                int timeoutMs = 10000);

}  // namespace qm
