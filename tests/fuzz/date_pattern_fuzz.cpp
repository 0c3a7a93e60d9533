// The date pattern of -appendformatstr.
#include <QDateTime>
#include <QLocale>
#include <stdexcept>

#include "fuzz_support.h"
#include "ghostscript/date_format.h"

QM_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qm;
  if (size > 4096) return 0;
  const QString pattern =
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  static const QDateTime when(QDate(2024, 5, 6), QTime(14, 30, 7, 89));
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
    try {
      (void)FormatDateTimePattern(pattern, when, locale);
      const QString text = OutputDateText(pattern, when, locale);
      // The text becomes part of a file name: it must never lead into another folder.
      if (text.contains(QLatin1Char('/'))) __builtin_trap();
    } catch (const std::runtime_error&) {
      // A refused pattern is a normal outcome.
    }
  }
  return 0;
}
