#pragma once
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

struct GsVersion {
  uint8_t major = 0;
  uint8_t minor = 0;
  int order() const { return major * 256 + minor; }
};

// One Ghostscript installation: the folder holding its console program "gs".
class GhostscriptInstallation {
 public:
  // `exePath` is the console program (or any file in its folder); `versionText` is
  // what "gs --version" prints ("10.00.0" gives 10.0); kind 0 AFPL, 1 GNU, 2 GPL.
  GhostscriptInstallation(const QString& exePath, uint8_t kind, const QString& versionText);

  uint8_t Major = 0;
  uint8_t Minor = 0;
  uint8_t Kind = 2;
  QString Dir;  // with a trailing "/"

  bool ExeExists() const;
  QString ExePath() const;  // Dir + "gs"
  QString DisplayText() const;
  static QString KindName(int kind);  // raises "GS Typ nicht hinterlegt" outside 0..2
  bool IsVersion(GsVersion v) const;
  bool IsOlderThan(GsVersion v) const;
};

// The installations found on this system, sorted by ascending version.
class GhostscriptInstallations {
 public:
  GhostscriptInstallations();  // scans PATH and the usual folders
  explicit GhostscriptInstallations(
      std::vector<std::unique_ptr<GhostscriptInstallation>> entries);  // for tests

  int Count() const { return static_cast<int>(entries_.size()); }
  GhostscriptInstallation* Items(int index) const { return entries_.at(index).get(); }
  GhostscriptInstallation* FindByPath(const QString& path) const;
  GhostscriptInstallation* FindVersion(GsVersion v) const;
  GhostscriptInstallation* DefaultInstallation() const;
  static GsVersion MakeVersion(int major, int minor);

 private:
  void sort();
  std::vector<std::unique_ptr<GhostscriptInstallation>> entries_;
};

}  // namespace qm
