#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace qm {

class GhostscriptInstallations;

// The about box (object name FormInfo): the logo, the web site, the support address
// (its link builds the support archive and starts a mail with it attached), the
// program's name and version, and what was found of LibreOffice.
class AboutDialog : public QDialog {
 public:
  explicit AboutDialog(const GhostscriptInstallations& pool, QWidget* owner = nullptr);

  // The link targets of the text: the web site's address, and this word for the
  // support address.
  static constexpr char kMailTarget[] = "email";
  void LinkClick(const QString& target);

  // Shows the box modally over `owner`.
  static void Show(const GhostscriptInstallations& pool, QWidget* owner);

  // The mail program's command (xdg-email); tests replace it.
  QString mailCommand = QStringLiteral("xdg-email");

 private:
  void SendQuestion();

  const GhostscriptInstallations& pool_;
  QLabel* text_;
  QPushButton* ok_;
};

}  // namespace qm
