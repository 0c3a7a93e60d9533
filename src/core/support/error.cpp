/*
 * Keeps a user error's text as a QString and as UTF-8, and picks the best text from any exception.
 */
#include "support/error.h"

#include <utility>

namespace qm {

UserError::UserError(QString text) : text_(std::move(text)), utf8_(text_.toUtf8()) {}

QString ExceptionText(const std::exception& e) {
  if (const auto* u = dynamic_cast<const UserError*>(&e)) {
    if (!u->text().isEmpty()) return u->text();
  }
  return QString::fromUtf8(e.what());
}

}  // namespace qm
