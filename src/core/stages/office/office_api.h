#pragma once
// The interface between the program and its LibreOffice layer (src/office). The
// layer is a module loaded at run time, so this header uses plain C++ only: no Qt,
// no UNO. Texts are UTF-8; every failure is a std::runtime_error with its message.
#include <memory>
#include <string>
#include <vector>

namespace qm::office {

// Raised when the module and the program were built from different versions.
constexpr int kOfficeApiVersion = 4;

enum class DocKind { Text, Spreadsheet, Presentation };

struct OpenOptions {
  bool readOnly = false;
  bool untitledCopy = false;  // opened as a template: a new, unnamed document
  std::string filterName;     // the import filter; empty: the office detects it while loading
  // Opened by a run for itself: FindOpen never hands it to another run, which could
  // otherwise print it while this one closes it.
  bool runCopy = false;
};

// What the office's type detection makes of a file before it is loaded.
struct FileType {
  std::string filterName;       // the import filter that would read it; empty: none fits
  std::string documentService;  // the kind of document that filter makes
};

struct PrintOptions {
  std::string fileName;  // the file the office writes its print job into
  std::string pages;     // a page range such as "1-12"; empty prints everything
};

// One document held by the office.
class Document {
 public:
  virtual ~Document() = default;

  // The import filter that read the file and the kind of document it became.
  virtual std::string FilterName() = 0;
  virtual std::string DocumentService() = 0;

  // The printer the document prints on; an unknown name is ignored by the office,
  // so callers read it back.
  virtual std::string PrinterName() = 0;
  virtual void SetPrinter(const std::string& name) = 0;

  // The sheet the printer prints on, as the office sees it, in points; 0 x 0 when
  // unknown.
  virtual void PaperSize(double& width, double& height) = 0;

  // Text documents' reverse page order; false and no effect for other kinds.
  virtual bool PrintReversed() = 0;
  virtual void SetPrintReversed(bool on) = 0;

  // Presentations: the number of slides the file holds (a file without slides gets
  // a blank one from the office, which is not counted). -1 for other kinds.
  virtual int SlideCount() = 0;

  // Presentations: the size of the first slide in points; 0 x 0 for other kinds.
  virtual void SlideSize(double& width, double& height) = 0;

  // The addresses of the pictures the document only links to (graphic objects with a
  // link), which the contained office leaves unloaded.
  virtual std::vector<std::string> LinkedPictures() = 0;

  // Prints into the file and returns when the job is written.
  virtual void Print(const PrintOptions& options) = 0;

  // Closes without saving.
  virtual void Close() = 0;
};

// A connection to one running office; dropped when destroyed.
class Connection {
 public:
  virtual ~Connection() = default;

  // The document the office already has open under exactly this path, else null.
  virtual std::unique_ptr<Document> FindOpen(const std::string& path) = 0;

  // Reads the start of the file and decides its import filter, without loading it:
  // some filters fetch what a document links to while loading.
  virtual FileType Detect(const std::string& path) = 0;

  // Loads a document hidden, without macros and without any dialog.
  virtual std::unique_ptr<Document> Open(const std::string& path, DocKind kind,
                                         const OpenOptions& options) = 0;

  // A new, empty hidden document of the kind (to read and try the office's printer).
  virtual std::unique_ptr<Document> NewDocument(DocKind kind) = 0;

  // Documents the office holds (every window and hidden document).
  virtual int OpenDocumentCount() = 0;

  // Settings of the office for untrusted documents: opened documents get no lock file
  // beside them, and pictures a document only links to are not loaded, unless
  // `loadLinkedPictures` (only for an office without network).
  virtual void Contain(bool loadLinkedPictures) = 0;

  // Spreadsheets print every sheet, not only the selected ones.
  virtual void PrintAllSheets() = 0;

  // Presentations print each slide scaled to the printable area of the sheet.
  virtual void FitSlidesToPage() = 0;

  // Asks the office to end; false when it refused.
  virtual bool Terminate() = 0;
};

class Module {
 public:
  // Connects to an office that accepts on the named pipe; raises when none answers.
  virtual std::unique_ptr<Connection> Connect(const std::string& pipeName) = 0;

 protected:
  ~Module() = default;  // lives as long as the process
};

}  // namespace qm::office

// The module's only exported symbol; null when `apiVersion` does not match.
extern "C" qm::office::Module* qm_office_module(int apiVersion);
using QmOfficeModuleEntry = qm::office::Module* (*)(int);
