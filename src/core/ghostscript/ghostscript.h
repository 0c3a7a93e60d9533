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
class TGhostscript {
 public:
  // `exePath` is the console program (or any file in its folder); `versionText` is
  // what "gs --version" prints ("10.00.0" gives 10.0); kind 0 AFPL, 1 GNU, 2 GPL.
  TGhostscript(const QString& exePath, uint8_t kind, const QString& versionText);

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
class TGhostscriptPool {
 public:
  TGhostscriptPool();  // scans PATH and the usual folders
  explicit TGhostscriptPool(std::vector<std::unique_ptr<TGhostscript>> entries);  // for tests

  int Count() const { return static_cast<int>(entries_.size()); }
  TGhostscript* Items(int index) const { return entries_.at(index).get(); }
  TGhostscript* FindByPath(const QString& path) const;
  TGhostscript* FindVersion(GsVersion v) const;
  TGhostscript* DefaultInstallation() const;
  static GsVersion MakeVersion(int major, int minor);

 private:
  void sort();
  std::vector<std::unique_ptr<TGhostscript>> entries_;
};

// Warns once (through the run's message box) when the selected installation is older
// than the encryption needs; `required` is major * 100 + minor. Never raises.
class RunHost;
struct ConversionSettings;
void CheckEncryptionVersion(RunHost& host, const ConversionSettings& s, int required);

}  // namespace qm
