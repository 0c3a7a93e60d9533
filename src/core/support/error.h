#pragma once
#include <QByteArray>
#include <QString>
#include <exception>

namespace qm {

// An error whose message is meant for the user; carries wide text so translated
// texts in any script survive the trip through the exception mechanism.
class UserError : public std::exception {
 public:
  explicit UserError(QString text);
  const QString& text() const noexcept { return text_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString text_;
  QByteArray utf8_;
};

// The wide message of a UserError, else the 8-bit message of any other error.
QString ExceptionText(const std::exception& e);

}  // namespace qm
