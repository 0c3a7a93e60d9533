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

QString PageCountProbe(const QString& since) {
  // On a line of its own, whatever the document printed last; guarded, so that a
  // document that left the interpreter in an odd state still converts (the count is
  // then unknown).
  return QStringLiteral("{ (\\n%1) print currentpagedevice /PageCount get %2 == flush } stopped pop")
      .arg(QLatin1String(kPageCountMark), since.isEmpty() ? QString() : since + QStringLiteral(" sub"));
}

QString RasterOrientationHook() {
  // The comment handler sets the device's Orientation (3: turned as pdfwrite's
  // /Rotate 90 shows it) from %%Orientation, %%PageOrientation, and at each
  // %%Page: the document's own; a new document ("%!") starts as drawn. Comments
  // of embedded documents are skipped; setpagedevice runs only on a change, so a
  // document of one orientation meets it once, before its first page. Its state
  // lives in global VM, out of reach of the document's save and restore; a
  // failure in it is ignored and the page stays as drawn. The handler installed
  // before it (ICC profiles in comments) still runs first.
  return QStringLiteral(
      "currentglobal true setglobal /QuillmarkDSC 6 dict def QuillmarkDSC begin "
      "/doc 0 def /depth 0 def /prev currentuserparams /ProcessDSCComment get def "
      "/value { (Landscape) search { pop pop pop 3 } { (Portrait) search { pop pop pop 0 } "
      "{ pop -1 } ifelse } ifelse } bind def "
      "/turn { dup 0 ge { currentpagedevice /Orientation 2 copy known { get } { pop pop 0 } "
      "ifelse 1 index ne { << /Orientation 3 -1 roll >> setpagedevice } { pop } ifelse } "
      "{ pop } ifelse } bind def "
      "/parse { QuillmarkDSC begin "
      "(%%BeginDocument) anchorsearch { pop pop /depth depth 1 add store } { "
      "(%%EndDocument) anchorsearch { pop pop depth 0 gt { /depth depth 1 sub store } if } { "
      "depth 0 gt { pop } { "
      "(%!) anchorsearch { pop pop /doc 0 store 0 turn } { "
      "(%%Orientation:) anchorsearch { pop value dup 0 ge { dup /doc exch store } if turn } { "
      "(%%PageOrientation:) anchorsearch { pop value turn } { "
      "(%%Page:) anchorsearch { pop pop doc turn } { pop } ifelse "
      "} ifelse } ifelse } ifelse } ifelse } ifelse } ifelse end } bind def "
      "end "
      "<< /ProcessDSCComment { 2 copy QuillmarkDSC /prev get dup null eq { pop pop pop } "
      "{ exec } ifelse exch pop countdictstack mark 3 -1 roll "
      "{ QuillmarkDSC /parse get exec } stopped pop cleartomark "
      "countdictstack exch sub { end } repeat } bind >> setuserparams "
      "setglobal");
}

QString KeepDocInfoOut() {
  // The handler installed before (pdfwrite's own, which passes the comments to the
  // device) is kept in userdict and still gets every other comment. The legacy PDF
  // reader, which the office's print jobs go through, calls pdfmark by name.
  return QStringLiteral(
      "userdict /pdfmark { dup /DOCINFO eq { cleartomark } "
      "{ systemdict /pdfmark get exec } ifelse } bind put "
      "userdict /QuillmarkPrevDSC currentuserparams /ProcessDSCComment get put "
      "currentglobal true setglobal "
      "<< /ProcessDSCComment { dup (%%Title:) anchorsearch { pop pop true } { pop false } ifelse "
      "1 index (%%Creator:) anchorsearch { pop pop true } { pop false } ifelse or "
      "1 index (%%For:) anchorsearch { pop pop true } { pop false } ifelse or "
      "{ pop pop } { QuillmarkPrevDSC } ifelse } bind >> setuserparams "
      "setglobal");
}

QString LetDocInfoIn() {
  return QStringLiteral(
      "userdict /pdfmark undef "
      "<< /ProcessDSCComment /QuillmarkPrevDSC load >> setuserparams");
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
