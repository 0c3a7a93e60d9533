#include "job/run_request.h"

#include <array>

#include "job/locations.h"

namespace qm {

namespace {

struct ExtensionRule {
  const char* extension;  // upper case, with its dot
  InputKind kind;
  bool commandLine;  // the command line takes it by its first four characters too
};

// By the extension's first four characters; ".JPEG" is matched whole.
constexpr std::array kFirstFour = {
    ExtensionRule{".DOC", InputKind::Word, true},
    ExtensionRule{".DOT", InputKind::Word, true},
    ExtensionRule{".RTF", InputKind::Word, true},
    ExtensionRule{".XLS", InputKind::Excel, true},
    ExtensionRule{".PPT", InputKind::PowerPoint, true},
    ExtensionRule{".PPS", InputKind::PowerPoint, true},
    ExtensionRule{".PNG", InputKind::Picture, true},
    ExtensionRule{".BMP", InputKind::Picture, false},
    ExtensionRule{".JPG", InputKind::Picture, false},
    ExtensionRule{".GIF", InputKind::Picture, false},
    ExtensionRule{".PS", InputKind::PostScript, false},
    ExtensionRule{".PRN", InputKind::PostScript, false},
};

// The command line's key text: the first occurrence of the extension in it decides.
struct KeyPiece {
  int position;  // 1-based start of the piece in the key text
  InputKind kind;
};
const QString kCommandLineKeys = QStringLiteral(".DOC.RTF.XLS.PPT.PPS.PS.PRN.BMP.GIF.JPG.JPEG");
constexpr std::array kKeyPieces = {
    KeyPiece{1, InputKind::Word},        KeyPiece{5, InputKind::Word},
    KeyPiece{9, InputKind::Excel},       KeyPiece{13, InputKind::PowerPoint},
    KeyPiece{17, InputKind::PowerPoint}, KeyPiece{21, InputKind::PostScript},
    KeyPiece{24, InputKind::PostScript}, KeyPiece{28, InputKind::Picture},
    KeyPiece{32, InputKind::Picture},    KeyPiece{36, InputKind::Picture},
    KeyPiece{40, InputKind::Picture},  // .JPEG, and pieces of it such as .JPE
};

QString UpperExtension(const QString& path) {
  const QString name = FileNamePart(path);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot).toUpper();
}

}  // namespace

InputKind ClassifyInput(const QString& path, InputOrigin origin) {
  const QString ext = UpperExtension(path);
  if (ext.isEmpty()) return InputKind::None;
  const bool commandLine = origin == InputOrigin::CommandLine;
  if (commandLine) {
    const int position = static_cast<int>(kCommandLineKeys.indexOf(ext)) + 1;
    for (const KeyPiece& piece : kKeyPieces)
      if (piece.position == position) return piece.kind;
  } else if (ext == QLatin1String(".JPEG")) {
    return InputKind::Picture;
  }
  const QString first4 = ext.left(4);
  for (const ExtensionRule& rule : kFirstFour)
    if ((rule.commandLine || !commandLine) && first4 == QLatin1String(rule.extension))
      return rule.kind;
  return InputKind::None;
}

void RunRequest::Add(const QString& path) {
  const InputKind kind = ClassifyInput(path, origin);
  if (origin == InputOrigin::CommandLine) {
    if (kind == InputKind::None) return;
    orderedFiles << path;
  }
  inputs.push_back({path, kind});
}

QStringList RunRequest::Paths(InputKind kind) const {
  QStringList paths;
  for (const RunInput& input : inputs)
    if (input.kind == kind) paths << input.path;
  return paths;
}

}  // namespace qm
