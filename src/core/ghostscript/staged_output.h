#pragma once
#include <QString>
#include <QStringList>

namespace qm {

// Ghostscript writes a call's outputs into a new folder of their own beside them;
// they are renamed into place after a successful call. So a link planted at an output
// name is replaced, never followed, and a failed call leaves nothing half-written
// under the output names.
class StagedOutput {
 public:
  // `outputName` as Ghostscript reads it: "%%" is a "%", "%d" the page number.
  explicit StagedOutput(const QString& outputName);
  ~StagedOutput();  // removes the folder with what is left in it
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  bool isValid() const { return !folder_.isEmpty(); }
  const QString& errorString() const { return error_; }
  // The output name for Ghostscript, inside the folder.
  const QString& gsName() const { return gsName_; }
  // Where a name without a page number is written, as a plain path; empty for a name
  // with one.
  QString SingleFile() const { return paged_ || !isValid() ? QString() : folder_ + prefix_; }
  // The output files Ghostscript wrote into the folder.
  QStringList Files() const;
  // Renames every written file over its output name. An error text, empty on success;
  // on failure no output is left in place.
  QString Commit();
  // Removes what the written files would have replaced: an earlier output must not
  // pass for the result of a failed call.
  void Discard();

 private:
  QString Target(const QString& staged) const;

  QString outputFolder_;     // with its "/"
  QString prefix_, suffix_;  // of the file name, around the page number
  bool paged_ = false;
  QString folder_, gsName_, error_;
};

}  // namespace qm
