#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace qm {

// The list of the run a file goes to.
enum class InputKind { None, Word, Excel, PowerPoint, Picture, PostScript };

// Who asked for the run: the two front ends name files by different rules.
enum class InputOrigin { CommandLine, Window };

// The kind of a file by its extension (compared without regard to case).
// The window takes an extension by its first four characters (.docx as .doc,
// .jpeg whole). The command line looks the extension up as a piece of its key text
// first, so a shortened extension routes like the one it starts (".jpe" as .jpeg,
// a bare "." as .doc), and then takes today's office formats and .png like the window.
InputKind ClassifyInput(const QString& path, InputOrigin origin);

struct RunInput {
  QString path;
  InputKind kind = InputKind::None;
};

// What one run converts: the files in the order the run takes them, each
// classified once. Both front ends hand one of these to the same run.
struct RunRequest {
  explicit RunRequest(InputOrigin origin) : origin(origin) {}

  // Classifies and adds a file. The command line takes only files it can convert
  // (and records each in `orderedFiles`); the window's run warns about the others.
  void Add(const QString& path);
  // The paths of one kind, in request order.
  QStringList Paths(InputKind kind) const;

  InputOrigin origin;
  std::vector<RunInput> inputs;
  // The order the user chose the files in: a document's place in a combined output.
  QStringList orderedFiles;
};

}  // namespace qm
