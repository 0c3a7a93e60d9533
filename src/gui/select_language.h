#pragma once
#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

namespace qm {

// The first start's language choice: one entry per language file of the program
// folder, shown by its language's own name, the locale's language selected. Its texts
// are the same in every language.
class LanguageDialog : public QDialog {
 public:
  explicit LanguageDialog(QWidget* owner = nullptr);

  // The file name of the selected entry; empty when none is selected.
  QString selectedFile() const;
  QListWidget* list() const { return list_; }

  // Shows the dialog modally and returns the chosen file name (empty: none chosen).
  static QString Choose();

 private:
  QListWidget* list_;
  QPushButton* ok_;
  QStringList files_;  // parallel to the list's entries
};

}  // namespace qm
