// Shared set-up of the fuzz targets: a private data folder, no CUPS server, and a
// scratch file per process for parsers that read from a path.
#pragma once

#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace qm::fuzz {

inline QTemporaryDir& Scratch() {
  static QTemporaryDir dir;
  return dir;
}

// Called once from LLVMFuzzerInitialize: nothing a target does reaches the user's
// settings or a printer.
inline void Init() {
  static int argc = 1;
  static char name[] = "quillmark-fuzz";
  static char* argv[] = {name, nullptr};
  const QByteArray scratch = Scratch().path().toLocal8Bit();
  ::setenv("XDG_CONFIG_HOME", scratch.constData(), 1);
  ::setenv("CUPS_SERVER", (scratch + "/no-cups.sock").constData(), 1);
  static QCoreApplication app(argc, argv);
  QDir::setCurrent(Scratch().path());
}

// Writes the input into the scratch file `name` and returns its path.
inline QString WriteInput(const uint8_t* data, size_t size, const QString& name) {
  const QString path = Scratch().filePath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  if (size > 0 && f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
                      static_cast<qint64>(size))
    std::abort();
  return path;
}

// Splits the input at the first NUL into two parts (the second may be empty).
inline std::pair<QByteArray, QByteArray> SplitAtNul(const uint8_t* data, size_t size) {
  const QByteArray all(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const qsizetype nul = all.indexOf('\0');
  if (nul < 0) return {all, QByteArray()};
  return {all.left(nul), all.mid(nul + 1)};
}

}  // namespace qm::fuzz

#define QM_FUZZ_INIT                                          \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {        \
    qm::fuzz::Init();                                         \
    return 0;                                                 \
  }
