#include "ghostscript/gs_messages.h"

#include <QRegularExpression>

namespace qm {

namespace {

const char kPageCountMark[] = "QuillmarkPageCount: ";

bool StartsDump(const QString& line) {
  return line.startsWith(QLatin1String("Operand stack:")) ||
         line.startsWith(QLatin1String("Execution stack:")) ||
         line.startsWith(QLatin1String("Dictionary stack:"));
}

// "Error: /undefined in TopSecret" keeps "Error: /undefined"; the form of the job
// server, "%%[ Error: undefined; OffendingCommand: TopSecret ]%%", keeps its error.
QString WithoutOperand(const QString& line) {
  static const QRegularExpression error(QStringLiteral("^(Error: /\\S+) in .*$"));
  static const QRegularExpression offending(QStringLiteral("^(%%\\[ Error: [^;\\]]*);.*$"));
  QRegularExpressionMatch m = error.match(line);
  if (m.hasMatch()) return m.captured(1);
  m = offending.match(line);
  if (m.hasMatch()) return m.captured(1) + QStringLiteral(" ]%%");
  return line;
}

}  // namespace

QString Printable(QString text) {
  for (QChar& c : text)
    if (c.category() == QChar::Other_Control) c = u'?';
  return text;
}

QString PageCountProbe() {
  // On a line of its own, whatever the document printed last; guarded, so that a
  // document that left the interpreter in an odd state still converts (the count is
  // then unknown).
  return QStringLiteral("{ (\\n%1) print currentpagedevice /PageCount get == flush } stopped pop")
      .arg(QLatin1String(kPageCountMark));
}

int ReportedPageCount(const QList<QByteArray>& lines) {
  for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
    if (!it->startsWith(kPageCountMark)) continue;
    bool ok = false;
    const int n = it->mid(int(sizeof kPageCountMark) - 1).trimmed().toInt(&ok);
    return ok && n >= 0 ? n : -1;
  }
  return -1;
}

QStringList ShownMessages(const QList<QByteArray>& lines) {
  QStringList shown;
  bool inDump = false;
  for (const QByteArray& raw : lines) {
    const bool indented = raw.startsWith(' ') || raw.startsWith('\t');
    const QString line = QString::fromUtf8(raw).trimmed();
    if (StartsDump(line)) {
      inDump = true;
      continue;
    }
    // The dump's entries are indented, its strings escaped: the dump ends at the
    // first line of Ghostscript's own again.
    if (inDump && (indented || line.isEmpty())) continue;
    inDump = false;
    if (line.isEmpty() || raw.startsWith(kPageCountMark)) continue;
    shown << Printable(WithoutOperand(line));
  }
  return shown;
}

QString ErrorLine(const QStringList& shown) {
  for (const QString& line : shown)
    if (line.startsWith(QLatin1String("Error:")) || line.startsWith(QLatin1String("****")))
      return line;
  return shown.isEmpty() ? QString() : shown.last();
}

}  // namespace qm
