#include "stages/office/office_stages.h"

#include <QFile>
#include <QFileInfo>
#include <optional>
#include <stdexcept>

#include "job/host.h"
#include "job/locations.h"
#include "job/results.h"
#include "job/stage.h"
#include "settings/conversion_settings.h"
#include "stages/office/office_api.h"
#include "stages/office/office_session.h"
#include "support/error.h"
#include "support/format.h"
#include "support/log.h"
#include "support/translate.h"
#include "system/printer_page.h"

namespace qm {

namespace {

// What tells the three stages apart.
struct StageKind {
  OfficeApp app;
  office::DocKind kind;
  const char* service;    // what a document of this list must become when loaded
  const char* connected;  // log line once the office is reached
  int noConnect, document;
};

const StageKind kStageKinds[] = {
    {OfficeApp::Word, office::DocKind::Text, "com.sun.star.text.TextDocument", "WordApp verbunden",
     rcWordNoConnect, rcWordDocument},
    {OfficeApp::Excel, office::DocKind::Spreadsheet, "com.sun.star.sheet.SpreadsheetDocument",
     "ExcelApp verbunden", rcExcelNoConnect, rcExcelDocument},
    {OfficeApp::PowerPoint, office::DocKind::Presentation,
     "com.sun.star.presentation.PresentationDocument", "PptApp verbunden", rcPptNoConnect,
     rcPptDocument}};

const StageKind& KindOf(OfficeApp app) {
  for (const StageKind& k : kStageKinds)
    if (k.app == app) return k;
  throw std::logic_error("no office stage for this application");
}

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
std::string W(const QString& s) {
  return s.toStdString();
}

// The office reads any file somehow; a file whose content does not fit its
// extension must fail instead of printing its bytes as text.
void CheckImport(const QString& filter, const QString& service, const StageKind& k) {
  const bool plainText = filter == QLatin1String("Text") ||
                         filter == QLatin1String("Text (encoded)") ||
                         filter.startsWith(QLatin1String("Text - txt - csv"));
  if (plainText || service != QLatin1String(k.service))
    throw UserError(ReplaceFirst(
        Translate("Main", "OfficeWrongType",
                  QStringLiteral("Der Inhalt der Datei passt nicht zu ihrer Endung (gelesen als "
                                 "\"%s\").")),
        QStringLiteral("%s"), filter.isEmpty() ? service : filter));
}

QString UnknownPrinterText(const QString& printer, const QString& readBack) {
  return ReplaceFirst(
      ReplaceFirst(Translate("Main", "OfficeNoPrinter",
                             QStringLiteral("LibreOffice kennt den Drucker \"%s\" nicht (es "
                                            "druckt auf \"%s\").")),
                   QStringLiteral("%s"), printer),
      QStringLiteral("%s"), readBack);
}

// Sets the document's printer and reads it back: the office ignores unknown names.
void UsePrinter(office::Document& doc, const QString& printer) {
  if (printer.isEmpty()) return;  // no printer chosen: the office's own default
  doc.SetPrinter(W(printer));
  const QString readBack = Q(doc.PrinterName());
  if (readBack != printer) throw UserError(UnknownPrinterText(printer, readBack));
}

void CheckPrinted(const QString& file) {
  const QFileInfo info(file);
  if (!info.exists() || info.size() <= 0)
    throw UserError(ReplaceFirst(
        Translate("Main", "OfficeEmptyJob",
                  QStringLiteral("LibreOffice hat keine Druckausgabe in %s geschrieben.")),
        QStringLiteral("%s"), file));
}

// The document being printed: one the user has open in the office, or one this
// stage opened and closes again.
struct StageDocument {
  std::unique_ptr<office::Document> doc;
  bool alreadyOpen = false;
};

class OfficeStage : public DocumentStage {
 public:
  explicit OfficeStage(const StageKind& k) : k_(k) {}

  void Run(StageContext& ctx, std::vector<RunEntry>& list) override {
    std::unique_ptr<OfficeSession> session;
    try {
      session = StartSession(ctx);
      WriteLog(QLatin1String(k_.connected));
      ctx.host.ProgressStep();
      if (word()) CheckStagePrinter(ctx, *session);
      for (const RunEntry& entry : list) {
        // An office ended by a limit is gone: the next document gets a new one.
        if (session->lost()) {
          session->Finish();
          session.reset();
          session = StartSession(ctx);
        }
        QString psInput, outputBase, error;
        bool printed = PrintDocument(ctx, *session, entry.path, psInput, outputBase, error);
        if (!printed && session->vanished()) {
          // The office went away by itself, not through this document's limits: the
          // document gets one more try with a new office.
          WriteLog(QStringLiteral("LibreOffice neu gestartet für: ") + entry.path);
          session->Finish();
          session.reset();
          session = StartSession(ctx);
          printed = PrintDocument(ctx, *session, entry.path, psInput, outputBase, error);
        }
        if (!printed) {
          ctx.Settle();
          RecordResult(ctx.settings, k_.document, error, {}, entry.path);
          ctx.ShowError(NoDocPrintReport(k_.app, error));
          // One bad document costs only itself.
          ctx.host.ProcessEvents();
          if (ctx.settings.cancelled) {
            RecordResult(ctx.settings, rcCancelled, QString());
            break;
          }
          continue;
        }
        if (!ctx.FinishDocument(entry, psInput, outputBase, word(), false, fit_)) break;
      }
      if (word()) {
        // Each document got the printer for its own print; nothing is left to restore.
        WriteLog(QStringLiteral("vor Printer ruecksetzen"));
        WriteLog(QStringLiteral("nach Printer ruecksetzen"));
      }
      ctx.host.ProgressStep();
    } catch (const UserError& e) {
      ctx.Settle();
      ctx.ReportStageError(k_.app, e.text());
    }
    // Also after a failure: an office of ours that holds nothing must not linger.
    if (session) {
      const int left = session->Finish(ctx.OfficeStageFollows());
      if (left > 0)
        WriteLog(QStringLiteral("LibreOffice bleibt mit offenen Dokumenten: ") +
                 QString::number(left));
    }
  }

 private:
  bool word() const { return k_.app == OfficeApp::Word; }
  bool excel() const { return k_.app == OfficeApp::Excel; }
  bool ppt() const { return k_.app == OfficeApp::PowerPoint; }

  std::unique_ptr<OfficeSession> StartSession(StageContext& ctx) {
    std::unique_ptr<OfficeSession> session = ConnectOffice(ctx);
    session->SetMemoryLimit(ctx.settings.officeMemoryLimit);
    linkedPictures_ = ctx.settings.officeLinkedPictures && session->LoadLinkedPictures();
    return session;
  }

  std::unique_ptr<OfficeSession> ConnectOffice(StageContext& ctx) {
    const int timeout = OfficeTimeoutSeconds();
    QString error;
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        return OfficeSession::Connect(timeout, ctx.settings.keepOffice);
      } catch (const std::exception& e) {
        error = ExceptionText(e);
        WriteLog(QStringLiteral("LibreOffice nicht erreicht: ") + error);
      }
    }
    RecordResult(ctx.settings, k_.noConnect, error);
    throw UserError(NoConnectReport(k_.app, error));
  }

  // Word's printer is checked once for the stage (result 3), on an empty document,
  // since LibreOffice keeps a printer per document and ignores unknown names.
  void CheckStagePrinter(StageContext& ctx, OfficeSession& session) {
    const QString& printer = ctx.settings.printer;
    QString readBack;
    try {
      session.Guarded([&] {
        std::unique_ptr<office::Document> blank = session.conn().NewDocument(k_.kind);
        QString error;
        try {
          readBack = Q(blank->PrinterName());
          if (!printer.isEmpty()) {
            blank->SetPrinter(W(printer));
            readBack = Q(blank->PrinterName());
            if (readBack != printer) error = UnknownPrinterText(printer, readBack);
          }
        } catch (const std::exception&) {
          // The office would otherwise keep the empty document and never be quit.
          try {
            blank->Close();
          } catch (const std::exception&) {
          }
          throw;
        }
        blank->Close();
        if (!error.isEmpty()) throw UserError(error);
      });
    } catch (const UserError& e) {
      RecordResult(ctx.settings, rcWordPrinter, e.text(), printer);
      throw UserError(NoSetPrinterReport(printer, e.text()));
    }
    ctx.host.ProgressStep();
    WriteLog(QStringLiteral("Printer >") + readBack + QStringLiteral("< gesetzt"));
  }

  // One document, under one time limit from opening to closing; false with the
  // reason in `error` when it fails.
  bool PrintDocument(StageContext& ctx, OfficeSession& session, const QString& path,
                     QString& psInput, QString& outputBase, QString& error) {
    WriteLog(QStringLiteral("Dokument: ") + path);
    // The office resolves nothing against our working folder.
    const std::string officePath = W(QFileInfo(path).absoluteFilePath());
    StageDocument d;
    bool madeFile = false;
    fit_ = SlideFit();
    try {
      session.Guarded([&] {
        OpenDocument(ctx, session.conn(), officePath, d);
        WriteLog(QStringLiteral("Dokument verbunden"));
        psInput = ctx.PreparePS(path, outputBase);
        madeFile = true;
        PrintInto(ctx, session.conn(), d, psInput);
        CloseDocument(ctx, d, path);
      });
      ctx.host.ProgressStep();
    } catch (const std::exception& e) {
      error = ExceptionText(e);
      if (word()) WriteLog(QStringLiteral("Exc:") + error);
      DropFailedDocument(session, d);
      // The intermediate file of a failed document is empty or partial.
      if (madeFile) QFile::remove(psInput);
      return false;
    }
    return true;
  }

  // The document the user already has open under that path, else the file opened
  // here. `d` holds the document before its import is checked, so that a failed
  // check still closes it.
  void OpenDocument(StageContext& ctx, office::Connection& conn, const std::string& officePath,
                    StageDocument& d) {
    d.doc = conn.FindOpen(officePath);
    d.alreadyOpen = d.doc != nullptr;
    if (d.alreadyOpen) return;
    // Decided before loading: some import filters fetch what a page links to.
    const office::FileType type = conn.Detect(officePath);
    CheckImport(Q(type.filterName), Q(type.documentService), k_);
    office::OpenOptions options;
    options.readOnly = !ppt() && ctx.settings.openReadOnly;
    options.untitledCopy = ppt();
    options.filterName = type.filterName;
    options.runCopy = true;
    d.doc = conn.Open(officePath, k_.kind, options);
    CheckImport(Q(d.doc->FilterName()), Q(d.doc->DocumentService()), k_);
    // The contained office leaves them as placeholders; local files only when asked to.
    for (const std::string& link : d.doc->LinkedPictures())
      if (!linkedPictures_ || !QString::fromStdString(link).startsWith(QLatin1String("file:")))
        WriteLog(QStringLiteral("Verknüpftes Bild nicht geladen: ") + Q(link));
  }

  // Prints on the chosen printer. A document the user has open gets its own
  // printer back, and Word documents their page order.
  void PrintInto(StageContext& ctx, office::Connection& conn, StageDocument& d,
                 const QString& psInput) {
    office::Document& doc = *d.doc;
    bool reversed = false;
    if (word()) {
      reversed = doc.PrintReversed();
      WriteLog(QStringLiteral("Print Revers ausgelesen"));
      if (reversed) doc.SetPrintReversed(false);
      WriteLog(QStringLiteral("Print Revers gesetzt"));
      // Master documents: LibreOffice loads linked sections with the document.
      WriteLog(QStringLiteral("SubDoc OK"));
      WriteLog(QStringLiteral("Vor Dok gedruckt"));
    }
    if (excel()) conn.PrintAllSheets();
    if (ppt()) conn.FitSlidesToPage();
    // A presentation's print options keep the printer it was printed on.
    const QString ownPrinter = d.alreadyOpen && !ppt() ? Q(doc.PrinterName()) : QString();
    UsePrinter(doc, ctx.settings.printer);
    doc.Print(PrintOptionsFor(doc, psInput));
    CheckPrinted(psInput);
    if (ppt()) fit_ = SlideFitOf(doc, ctx.settings.printer);
    WriteLog(QStringLiteral("Dok. gedruckt"));
    if (!ownPrinter.isEmpty() && ownPrinter != ctx.settings.printer) doc.SetPrinter(W(ownPrinter));
    if (word()) {
      if (reversed) doc.SetPrintReversed(true);
      WriteLog(QStringLiteral("Print Rev. rueckgesetzt"));
    }
  }

  // Where the office put the slides: fitted into the printable area of the queue's
  // sheet. None when the slide's size or the sheet is unknown.
  static SlideFit SlideFitOf(office::Document& doc, const QString& printer) {
    SlideFit fit;
    double paperWidth = 0, paperHeight = 0;
    doc.SlideSize(fit.width, fit.height);
    doc.PaperSize(paperWidth, paperHeight);
    if (fit.width <= 0 || fit.height <= 0) return SlideFit();
    const std::optional<PrinterPage> sheet = PrinterSheetOf(printer, paperWidth, paperHeight);
    if (!sheet) {
      WriteLog(QStringLiteral("Kein Blatt von %1 x %2 pt für %3, Folien bleiben wie gedruckt")
                   .arg(paperWidth, 0, 'f', 1)
                   .arg(paperHeight, 0, 'f', 1)
                   .arg(printer));
      return SlideFit();
    }
    fit.paperWidth = sheet->paperWidth;
    fit.paperHeight = sheet->paperHeight;
    fit.marginsX = sheet->left + (sheet->paperWidth - sheet->right);
    fit.marginsY = sheet->bottom + (sheet->paperHeight - sheet->top);
    WriteLog(QStringLiteral("Folie %1 x %2 pt auf %3")
                 .arg(fit.width, 0, 'f', 1)
                 .arg(fit.height, 0, 'f', 1)
                 .arg(sheet->mediaName));
    return fit;
  }

  office::PrintOptions PrintOptionsFor(office::Document& doc, const QString& psInput) const {
    office::PrintOptions print;
    print.fileName = W(psInput);
    if (ppt()) {
      const int slides = doc.SlideCount();
      if (slides <= 0)
        throw UserError(Translate("Main", "OfficeNoSlides",
                                  QStringLiteral("Die Präsentation enthält keine Folien.")));
      print.pages = "1-" + std::to_string(slides);
    }
    return print;
  }

  // Closes a document this stage opened and marks its file for renaming; one the
  // user has open stays open.
  void CloseDocument(StageContext& ctx, StageDocument& d, const QString& path) {
    if (!d.alreadyOpen) d.doc->Close();
    if (word() || (excel() && !d.alreadyOpen)) WriteLog(QStringLiteral("Dok CLose"));
    if (!d.alreadyOpen && ctx.settings.renameDocuments) {
      if (word()) WriteLog(path + QStringLiteral(" fürs umbenennen in .bak vorgemerkt"));
      ctx.rename << path;
    }
    if (!excel() || !d.alreadyOpen) WriteLog(QStringLiteral("Dok. geschlossen"));
  }

  // A document this stage opened is not left behind in the office.
  void DropFailedDocument(OfficeSession& session, StageDocument& d) {
    if (d.doc && !d.alreadyOpen && !session.lost()) {
      try {
        session.Guarded([&] { d.doc->Close(); });
      } catch (const std::exception&) {
        // Already closed, or the office went away: nothing more to do.
      }
    }
    d.doc.reset();
    if (word()) {
      WriteLog(QStringLiteral("Exc Disconnect"));
      WriteLog(QStringLiteral("Exc Doc Free"));
    }
  }

  StageKind k_;
  SlideFit fit_;  // the document being printed
  bool linkedPictures_ = false;  // the office loads pictures linked as local files
};

}  // namespace

std::unique_ptr<DocumentStage> MakeWordStage() {
  return std::make_unique<OfficeStage>(KindOf(OfficeApp::Word));
}
std::unique_ptr<DocumentStage> MakeExcelStage() {
  return std::make_unique<OfficeStage>(KindOf(OfficeApp::Excel));
}
std::unique_ptr<DocumentStage> MakePowerPointStage() {
  return std::make_unique<OfficeStage>(KindOf(OfficeApp::PowerPoint));
}

}  // namespace qm
