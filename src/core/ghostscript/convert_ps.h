#pragma once
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

#include "job/slide_fit.h"

namespace qm {

struct ConversionSettings;
class GsSession;
class RunHost;

// One Ghostscript conversion, as the run asks for it.
struct ConvertRequest {
  bool setTags = false;      // set the header tags first (PDF output only)
  QStringList psInputs;      // one path, or several for a combined output
  QString outputBase;        // full path; its extension is replaced
  QString promptedPassword;  // typed at the run's start when none is stored
  QString ownerText;         // value for the "%%For:" tag
  QHash<QString, SlideFit> slideFits;  // presentations' print jobs among the inputs
};

// The output file name (with "%%" for literal percents and the page template "%d"
// where the format writes one file per page).
QString OutputFileName(const ConversionSettings& s, const QString& outputBase,
                       const QDateTime& now = QDateTime::currentDateTime());

// The argument-file lines for one call, each a whole quoted token. Raises
// UserError when a value could add or change a switch.
QStringList BuildArgumentLines(const ConversionSettings& s, const ConvertRequest& r,
                               const QString& outputName, const QString& title = {});

// The PDF permission value of the chosen restriction set.
int32_t PermissionValue(const ConversionSettings& s);

// A Ghostscript session for office print jobs into PDF that will be written into
// `folder`, started ahead of them; null when the settings want no session or it
// cannot start.
std::unique_ptr<GsSession> StartSession(const ConversionSettings& s,
                                        const QString& promptedPassword, const QString& folder);

// Runs Ghostscript once. Raises UserError with the "GsWin32Error" text when
// Ghostscript cannot be run or fails; a failed call leaves no output behind. With
// `session`, an office print job into PDF goes through the Ghostscript kept there
// (started, or started anew for other switches); one that fails there gets a call
// of its own.
void ConvertPS(const ConversionSettings& s, const ConvertRequest& r, RunHost& host,
               std::unique_ptr<GsSession>* session = nullptr);

}  // namespace qm
