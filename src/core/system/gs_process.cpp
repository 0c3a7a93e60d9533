#include "system/gs_process.h"

#include <QProcess>

namespace qm {

QProcessEnvironment GsEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"GS_OPTIONS", "GS_LIB", "GS_FONTPATH", "GS_DEVICE"})
    env.remove(QString::fromLatin1(name));
  return env;
}

bool RunGsProbe(const QString& exe, const QStringList& args, QByteArray& output, int timeoutMs) {
  output.clear();
  QProcess p;
  p.setProcessEnvironment(GsEnvironment());
  p.setStandardInputFile(QProcess::nullDevice());
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start(exe, args, QIODevice::ReadOnly);
  if (!p.waitForStarted(timeoutMs)) return false;
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(2000);
    return false;
  }
  output = p.readAllStandardOutput();
  return p.exitStatus() == QProcess::NormalExit;
}

}  // namespace qm
