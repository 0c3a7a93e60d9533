#include "system/ghostscript_installations.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <stdexcept>

#include "support/files.h"
#include "support/format.h"
#include "support/log.h"
#include "support/paths.h"
#include "system/gs_process.h"

namespace qm {

namespace {

const QString kExeName = QStringLiteral("gs");

// "10.00.0" gives 10.0, "9.56.1" 9.56, "9" 9.0. Each number wraps into 8 bits.
GsVersion ParseVersion(const QString& text) {
  // Only the first two dot-separated parts are read; empty or non-numeric text throws.
  const QStringList parts = text.trimmed().split(u'.');
  bool ok = false;
  const uint major = parts.value(0).toUInt(&ok);
  if (!ok) throw std::invalid_argument("not a Ghostscript version: " + text.toStdString());
  uint minor = 0;
  if (parts.size() > 1) {
    minor = parts[1].toUInt(&ok);
    if (!ok) throw std::invalid_argument("not a Ghostscript version: " + text.toStdString());
  }
  return GhostscriptInstallations::MakeVersion(static_cast<int>(major), static_cast<int>(minor));
}

// Licence family from the first line of "gs -h": the word before "Ghostscript".
uint8_t ParseKind(const QByteArray& help) {
  // Only the first line is read: in "GPL Ghostscript 9.56.1 ..." the word before "Ghostscript" is
  // "GPL", which gives kind 2.
  const QString first = QString::fromUtf8(help).section(u'\n', 0, 0);
  const QStringList words = first.split(u' ', Qt::SkipEmptyParts);
  const qsizetype at = words.indexOf(QStringLiteral("Ghostscript"));
  if (at > 0) {
    for (int kind = 0; kind <= 2; ++kind)
      if (words[at - 1] == GhostscriptInstallation::KindName(kind))
        return static_cast<uint8_t>(kind);
  }
  // Kind 2 is also the answer when "Ghostscript" is missing or is the first word.
  return 2;
}

// What each Ghostscript program said of itself (its version and licence family),
// kept in the data folder: asking costs two starts of it, a tenth of a second, on
// every run. A program replaced or changed in place is asked again.
class ProbeCache {
 public:
  ProbeCache() : path_(DataFolder() + QStringLiteral("ghostscript.cache")) {
    QFile file(path_);
    // A missing or unreadable file, or one over 64 KiB, leaves the cache empty, so every program
    // is probed.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024) return;
    // Each line holds a percent-encoded key, the kind and a percent-encoded version, separated by
    // tabs. Lines with another field count, or with a kind above 2, are skipped.
    for (const QByteArray& line : file.readAll().split('\n')) {
      const QList<QByteArray> fields = line.split('\t');
      if (fields.size() != 3) continue;
      bool ok = false;
      const uint kind = fields[1].toUInt(&ok);
      if (ok && kind <= 2)
        known_.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(fields[0])),
                      {uint8_t(kind), QString::fromUtf8(QByteArray::fromPercentEncoding(fields[2]))});
    }
  }

  // The program's identity: its path and what a replacement or change would alter.
  static QString Key(const QString& real) {
    struct stat st {};
    // A failed stat gives an empty key, which Find and Add ignore, so such a program is probed on
    // every run and never cached.
    if (::stat(QFile::encodeName(real).constData(), &st) != 0) return {};
    return QStringLiteral("%1|%2|%3|%4.%5|%6.%7")
        .arg(real)
        .arg(qulonglong(st.st_ino))
        .arg(qlonglong(st.st_size))
        .arg(qlonglong(st.st_mtim.tv_sec))
        .arg(qlonglong(st.st_mtim.tv_nsec))
        .arg(qlonglong(st.st_ctim.tv_sec))
        .arg(qlonglong(st.st_ctim.tv_nsec));
  }

  bool Find(const QString& key, uint8_t& kind, QString& version) const {
    const auto it = known_.constFind(key);
    if (key.isEmpty() || it == known_.constEnd()) return false;
    kind = it->kind;
    version = it->version;
    return true;
  }

  void Add(const QString& key, uint8_t kind, const QString& version) {
    if (key.isEmpty()) return;
    fresh_.insert(key, {kind, version});
  }

  // Keeps the programs found this time, and only those.
  void Save() {
    // used_ ends up holding the entries reused from known_ plus the new ones, so programs no
    // longer found drop out of the file.
    for (auto it = fresh_.constBegin(); it != fresh_.constEnd(); ++it) used_.insert(it.key(), *it);
    // Nothing is written when the content is unchanged, which needs Entry's defaulted equality.
    if (used_ == known_) return;
    QByteArray text;
    for (auto it = used_.constBegin(); it != used_.constEnd(); ++it)
      text += it.key().toUtf8().toPercentEncoding() + '\t' + QByteArray::number(it->kind) + '\t' +
              it->version.toUtf8().toPercentEncoding() + '\n';
    QSaveFile file(path_);
    // Without commit, QSaveFile discards its temporary file, so a short write leaves the old cache
    // in place.
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size()) file.commit();
  }

  void Use(const QString& key) {
    if (const auto it = known_.constFind(key); it != known_.constEnd()) used_.insert(key, *it);
  }

 private:
  struct Entry {
    uint8_t kind;
    QString version;
    bool operator==(const Entry&) const = default;
  };
  QString path_;
  QHash<QString, Entry> known_, fresh_, used_;
};

QStringList SearchFolders() {
  QStringList folders;
  const QString path = qEnvironmentVariable("PATH");
  for (const QString& dir : path.split(u':', Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(dir)) folders << dir;  // relative entries depend on the cwd
  // These may repeat PATH folders; the constructor drops repeats by canonical path.
  folders << QStringLiteral("/usr/bin") << QStringLiteral("/usr/local/bin");
  const QDir opt(QStringLiteral("/opt"));
  // Each /opt subfolder, in name order, adds its bin folder whether or not that exists; missing
  // programs fail the isFile check later.
  for (const QString& sub : opt.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    folders << opt.filePath(sub) + QStringLiteral("/bin");
  return folders;
}

}  // namespace

GhostscriptInstallation::GhostscriptInstallation(const QString& exePath, uint8_t kind,
                                                 const QString& versionText)
    : Kind(kind) {
  Dir = FolderPart(exePath);
  if (Dir.isEmpty()) Dir = QStringLiteral("./");
  // ParseVersion may throw; the scanning constructor catches that and logs it.
  const GsVersion v = ParseVersion(versionText);
  Major = v.major;
  Minor = v.minor;
}

bool GhostscriptInstallation::ExeExists() const {
  const QFileInfo fi(ExePath());
  return fi.isFile() && fi.isExecutable();
}

QString GhostscriptInstallation::ExePath() const {
  return Dir + kExeName;
}

QString GhostscriptInstallation::DisplayText() const {
  return Format(QStringLiteral("%0:s Ghostscript %1:d.%2:2.2d   %3:s"),
                {KindName(Kind), int(Major), int(Minor), Dir});
}

QString GhostscriptInstallation::KindName(int kind) {
  switch (kind) {
    case 0:
      return QStringLiteral("AFPL");
    case 1:
      return QStringLiteral("GNU");
    case 2:
      return QStringLiteral("GPL");
    default:
      // Only kinds 0 to 2 have a name; any other value throws.
      throw std::runtime_error("GS Typ nicht hinterlegt");
  }
}

bool GhostscriptInstallation::IsVersion(GsVersion v) const {
  return Major == v.major && Minor == v.minor;
}

bool GhostscriptInstallation::IsOlderThan(GsVersion v) const {
  // Versions compare major first, then minor: 9.56 is older than 10.0.
  return Major < v.major || (Major == v.major && Minor < v.minor);
}

GhostscriptInstallations::GhostscriptInstallations() {
  QSet<QString> seen;
  ProbeCache cache;
  for (const QString& folder : SearchFolders()) {
    const QString exe = QDir::cleanPath(folder) + u'/' + kExeName;
    const QFileInfo fi(exe);
    if (!fi.isFile() || !fi.isExecutable()) continue;
    const QString real = fi.canonicalFilePath();
    // A program reached through several folders or links counts once, under the path of the first
    // folder in search order.
    if (real.isEmpty() || seen.contains(real)) continue;
    seen.insert(real);

    const QString key = ProbeCache::Key(real);
    uint8_t kind = 2;
    QString versionText;
    if (cache.Find(key, kind, versionText)) {
      cache.Use(key);
    } else {
      QByteArray version, help;
      // A program whose --version probe fails is skipped and not cached. A failed -h probe only
      // leaves help to ParseKind as it stands.
      if (!RunGsProbe(exe, {QStringLiteral("--version")}, version)) continue;
      RunGsProbe(exe, {QStringLiteral("-h")}, help);
      kind = ParseKind(help);
      versionText = QString::fromUtf8(version);
      // Stored before parsing, so a version text that later fails to parse is cached too; that
      // program is logged on each run without being started.
      cache.Add(key, kind, versionText);
    }
    try {
      entries_.push_back(std::make_unique<GhostscriptInstallation>(exe, kind, versionText));
    } catch (const std::exception& e) {
      WriteLog(QStringLiteral("Ghostscript ") + exe + QStringLiteral(": ") +
               QString::fromUtf8(e.what()));
    }
  }
  // Saved once after the whole scan, so entries for programs not found this time are dropped.
  cache.Save();
  sort();
}

GhostscriptInstallations::GhostscriptInstallations(
    std::vector<std::unique_ptr<GhostscriptInstallation>> entries)
    : entries_(std::move(entries)) {
  sort();
}

void GhostscriptInstallations::sort() {
  // Ascending by GsVersion::order(); the stable sort keeps search order among equal versions.
  std::stable_sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
    return GsVersion{a->Major, a->Minor}.order() < GsVersion{b->Major, b->Minor}.order();
  });
}

GhostscriptInstallation* GhostscriptInstallations::FindByPath(const QString& path) const {
  const QString folder = FolderPart(path);
  if (folder.isEmpty()) return nullptr;
  // Only the folder of `path` is used, so any file path in a folder matches that folder's gs.
  const QString candidate = folder + kExeName;
  for (const auto& e : entries_)
    if (e->ExePath() == candidate) return e.get();

  // A folder reached through a symbolic link, or a link to the program itself.
  QStringList reals;
  // Both the gs in that folder and `path` itself are resolved, so a link named otherwise that
  // points at a gs still matches.
  for (const QString& p : {candidate, path}) {
    const QString real = QFileInfo(p).canonicalFilePath();
    if (!real.isEmpty()) reals << real;
  }
  if (reals.isEmpty()) return nullptr;
  for (const auto& e : entries_) {
    const QString real = QFileInfo(e->ExePath()).canonicalFilePath();
    if (!real.isEmpty() && reals.contains(real)) return e.get();
  }
  return nullptr;
}

GhostscriptInstallation* GhostscriptInstallations::FindVersion(GsVersion v) const {
  for (const auto& e : entries_)
    if (e->IsVersion(v)) return e.get();
  return nullptr;
}

GhostscriptInstallation* GhostscriptInstallations::DefaultInstallation() const {
  // Exact versions 8.50, 8.14 and 7.4 are preferred in that order; otherwise the last entry, the
  // highest after sorting, is used.
  for (const GsVersion v : {MakeVersion(8, 50), MakeVersion(8, 14), MakeVersion(7, 4)})
    if (GhostscriptInstallation* e = FindVersion(v)) return e;
  return entries_.empty() ? nullptr : entries_.back().get();
}

GsVersion GhostscriptInstallations::MakeVersion(int major, int minor) {
  // Values wrap into 8 bits: major 300 is stored as 44.
  return GsVersion{static_cast<uint8_t>(major), static_cast<uint8_t>(minor)};
}

}  // namespace qm
