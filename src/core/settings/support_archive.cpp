/*
 * Builds a support archive in the data folder. It writes system.txt afresh with facts about the
 * program, system, screen, office, printers and Ghostscript installations, then packs that file
 * with the log and settings files, when present, into an MSZIP cabinet through libgcab. The
 * settings copy first loses its password and key text lines. The cabinet is built in a memory
 * stream and saved through QSaveFile. Each failure becomes a UserError with a translated message,
 * and GLib objects are released by unique_ptr deleters.
 */
#include "settings/support_archive.h"

#include <sys/utsname.h>
#include <unistd.h>

// glib's headers use "signals" as a name; the core builds with QT_NO_KEYWORDS.
#include <libgcab.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <memory>

#include "support/error.h"
#include "support/helpers.h"
#include "support/paths.h"
#include "support/translate.h"
#include "system/ghostscript_installations.h"
#include "system/office_installation.h"
#include "system/printers.h"

namespace qm {

namespace {

// unique_ptr deleter that drops one GObject reference and skips null.
template <class T>
struct GObjectUnref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

QString OperatingSystemName() {
  // Takes PRETTY_NAME from the first os-release file that has one, removing matching quotes, so
  // PRETTY_NAME="Some OS" gives Some OS. Otherwise it uses uname's system name and release, and
  // finally plain "Linux".
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& raw : f.readAll().split('\n')) {
      const QByteArray line = raw.trimmed();
      if (!line.startsWith("PRETTY_NAME=")) continue;
      // 12 is the length of "PRETTY_NAME=".
      QByteArray value = line.mid(12);
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front())
        value = value.mid(1, value.size() - 2);
      // An empty value keeps the search going.
      if (!value.isEmpty()) return QString::fromUtf8(value);
    }
  }
  utsname u{};
  if (uname(&u) == 0)
    return QString::fromLocal8Bit(u.sysname) + QLatin1Char(' ') + QString::fromLocal8Bit(u.release);
  return QStringLiteral("Linux");
}

qint64 PhysicalMegabytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || size <= 0) return 0;
  // Shifting right by 20 turns bytes into megabytes. Example: 4194304 pages of 4096 bytes give
  // 16384. The result is 0 when sysconf cannot tell.
  return (static_cast<qint64>(pages) * size) >> 20;
}

QString ProgramFile() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
  // Without an application object, the path comes from resolving /proc/self/exe.
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// Windows-style attributes of a file: read-only when its owner may not write it,
// hidden for a dot name; always "changed since the last backup".
guint32 AttributesOf(const QFileInfo& info) {
  guint32 attributes = GCAB_FILE_ATTRIBUTE_ARCH;
  if (!(info.permissions() & QFileDevice::WriteOwner)) attributes |= GCAB_FILE_ATTRIBUTE_RDONLY;
  if (info.fileName().startsWith(QLatin1Char('.'))) attributes |= GCAB_FILE_ATTRIBUTE_HIDDEN;
  return attributes;
}

// Puts the detail in place of %s in the translated text and throws, so callers can treat it as
// never returning.
[[noreturn]] void CabinetError(const QString& detail) {
  throw UserError(Translate("Option", "CabError",
                            QStringLiteral("Das Support-Archiv konnte nicht erstellt werden: %s"))
                      .replace(QStringLiteral("%s"), detail));
}

}  // namespace

// The lines of system.txt in a fixed order. Blank lines separate the office, printer and
// Ghostscript blocks.
QStringList SystemInfoLines(const GhostscriptInstallations& pool, const ScreenFacts& screen) {
  QStringList lines;
  lines << QStringLiteral("Version ") + GetVersionText(QStringLiteral("%d.%d.%d.%d"));
  lines << OperatingSystemName();
  lines << QStringLiteral("Memory Available to Linux: ") +
               QLocale::system().toString(PhysicalMegabytes()) + QStringLiteral("MB");
  // A zero or negative size means the screen is unknown.
  if (screen.width > 0 && screen.height > 0)
    lines << QStringLiteral("Screen: %1 x %2 / %3 DPI")
                 .arg(screen.width)
                 .arg(screen.height)
                 .arg(screen.dpi);
  else
    lines << QStringLiteral("Screen: n.a.");
  lines << DateTimeToText(QDateTime::currentDateTime());
  lines << QStringLiteral("ParamStr: ") + ProgramFile();
  lines << QString();
  lines << GetOfficeInfo();
  lines << QString();
  lines << ListPrinters();
  lines << QString();
  for (int i = 0; i < pool.Count(); ++i) lines << pool.Items(i)->DisplayText();
  return lines;
}

// Copies the INI line by line with its line endings. It drops each line whose key before the first
// "=", ignoring case and surrounding spaces, is OpenP, ProtP or KeyText. Lines without "=", or
// starting with it, are kept.
QByteArray SettingsForArchive(const QByteArray& ini) {
  static const QByteArrayList secrets = {"openp", "protp", "keytext"};
  QByteArray out;
  out.reserve(ini.size());
  qsizetype start = 0;
  while (start < ini.size()) {
    qsizetype end = ini.indexOf('\n', start);
    // A last line without a newline runs to the end of the data.
    end = end < 0 ? ini.size() : end + 1;
    const QByteArray line = ini.mid(start, end - start);
    start = end;
    const qsizetype eq = line.indexOf('=');
    if (eq > 0 && secrets.contains(line.left(eq).trimmed().toLower())) continue;
    out += line;
  }
  return out;
}

QString BuildSupportArchive(const GhostscriptInstallations& pool, const ScreenFacts& screen) {
  const QString folder = DataFolder();
  const QString archive = folder + QStringLiteral("SupportInfo.CAB");

  // system.txt: written anew, UTF-8 with CR LF.
  {
    // QSaveFile writes to a temporary file and replaces system.txt only on commit.
    QSaveFile system(folder + QStringLiteral("system.txt"));
    if (!system.open(QIODevice::WriteOnly))
      CabinetError(system.fileName() + QStringLiteral(": ") + system.errorString());
    // join puts CR LF between the lines, and one more ends the last line.
    system.write(SystemInfoLines(pool, screen).join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    if (!system.commit())
      CabinetError(system.fileName() + QStringLiteral(": ") + system.errorString());
  }

  GPtr<GCabFolder> cabFolder(gcab_folder_new(GCAB_COMPRESSION_MSZIP));
  for (const char* name : {"system.txt", "protokoll.txt", "settings.ini"}) {
    const QString path = folder + QString::fromLatin1(name);
    const QFileInfo info(path);
    if (!info.isFile()) continue;  // a missing log or settings file is left out
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) CabinetError(path + QStringLiteral(": ") + f.errorString());
    QByteArray data = f.readAll();
    // Only the settings file is filtered; the other two are packed as read.
    if (qstrcmp(name, "settings.ini") == 0) data = SettingsForArchive(data);
    GBytes* bytes = g_bytes_new(data.constData(), static_cast<gsize>(data.size()));
    GPtr<GCabFile> entry(gcab_file_new_with_bytes(name, bytes));
    g_bytes_unref(bytes);
    // The entry carries the file's modification time in local time.
    GDateTime* when = g_date_time_new_from_unix_local(info.lastModified().toSecsSinceEpoch());
    gcab_file_set_date_time(entry.get(), when);
    g_date_time_unref(when);
    gcab_file_set_attributes(entry.get(), AttributesOf(info));
    GError* raw = nullptr;
    // FALSE means no recursion into folders, and the cancellable is null.
    if (!gcab_folder_add_file(cabFolder.get(), entry.get(), FALSE, nullptr, &raw)) {
      // The GError is freed by the unique_ptr after its message has gone into the exception text.
      std::unique_ptr<GError, GErrorFree> error(raw);
      CabinetError(QString::fromUtf8(error ? error->message : "gcab_folder_add_file"));
    }
  }

  GPtr<GCabCabinet> cabinet(gcab_cabinet_new());
  GError* raw = nullptr;
  if (!gcab_cabinet_add_folder(cabinet.get(), cabFolder.get(), &raw)) {
    std::unique_ptr<GError, GErrorFree> error(raw);
    CabinetError(QString::fromUtf8(error ? error->message : "gcab_cabinet_add_folder"));
  }
  // Made in memory, then renamed into place: a failure never leaves half an archive.
  GPtr<GOutputStream> memory(g_memory_output_stream_new_resizable());
  // The stream must be closed before its data is read.
  if (!gcab_cabinet_write_simple(cabinet.get(), memory.get(), nullptr, nullptr, nullptr, &raw) ||
      !g_output_stream_close(memory.get(), nullptr, &raw)) {
    std::unique_ptr<GError, GErrorFree> error(raw);
    CabinetError(QString::fromUtf8(error ? error->message : "gcab_cabinet_write"));
  }
  auto* stream = G_MEMORY_OUTPUT_STREAM(memory.get());
  // The data is copied into a QByteArray before the stream is released.
  const QByteArray cab(static_cast<const char*>(g_memory_output_stream_get_data(stream)),
                       static_cast<qsizetype>(g_memory_output_stream_get_data_size(stream)));
  QSaveFile out(archive);
  // Any failed step, including a short write, raises a UserError. Without a commit, an existing
  // archive is left in place.
  if (!out.open(QIODevice::WriteOnly) || out.write(cab) != cab.size() || !out.commit())
    CabinetError(archive + QStringLiteral(": ") + out.errorString());
  return archive;
}

}  // namespace qm
