/*
 * Builds the first start's language dialog. Each language file found adds a list entry with its
 * language name and appends the file name to files_ in the same order, so a row index maps back to
 * its file. The dialog's size is fixed from font metrics and the number of files. Choose runs the
 * dialog modally and reads the selection afterwards.
 */
#include "gui/select_language.h"

#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "support/paths.h"
#include "support/translate.h"

namespace qm {

namespace {

// Entries are centred and at least 16 pixels high.
class CentredItems : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Overrides whatever alignment the item or style supplied, for every entry.
    option->displayAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(16, size.height()));
    return size;
  }
};

}  // namespace

LanguageDialog::LanguageDialog(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FormSelectLang"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setWindowTitle(QStringLiteral("Sprache / Language / Lingua / Taal"));

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("ListBoxLng"));
  list_->setItemDelegate(new CentredItems(list_));
  // Uniform item sizes let the list measure one row instead of each entry.
  list_->setUniformItemSizes(true);
  for (const QString& file : ListLanguageFiles()) {
    // The entry and its file are added together, which keeps the two lists parallel.
    list_->addItem(ReadLanguageName(ProgramFolder() + file));
    files_ << file;
  }
  // Offered first: the language of the user's locale.
  const qsizetype preferred = files_.indexOf(LocaleLanguageFile());
  // indexOf gives -1 when the locale's file is not among the files; no row is made current then.
  if (preferred >= 0) list_->setCurrentRow(int(preferred));

  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("ButtonOK"));
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  // Activating an entry, by double-click or Enter, accepts the dialog as OK does.
  connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok_);
  row->addStretch(1);
  layout->addLayout(row);

  // Wide enough for the caption, which names every language.
  const int width = std::max({240, 28 * fontMetrics().averageCharWidth(),
                              fontMetrics().horizontalAdvance(windowTitle()) + 140});
  // Between 4 and 10 rows are shown: 2 files still get 4 rows, and 15 files get 10 with scrolling.
  const int rows = std::clamp(static_cast<int>(files_.size()), 4, 10);
  // With a font height of 13, a row is 17 pixels and 4 rows need 4 * 17 + 4 = 72.
  list_->setMinimumHeight(rows * std::max(16, fontMetrics().height() + 4) + 4);
  setFixedSize(width, layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                  : layout->totalSizeHint().height());
}

QString LanguageDialog::selectedFile() const {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return QString();
  // value returns an empty string for a row outside files_.
  return files_.value(list_->row(selected.first()));
}

QString LanguageDialog::Choose() {
  LanguageDialog dialog;
  // The result of exec is ignored.
  dialog.exec();
  // Whether closed by OK or otherwise, a selected entry counts.
  return dialog.selectedFile();
}

}  // namespace qm
