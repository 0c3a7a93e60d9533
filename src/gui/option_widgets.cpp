/*
 * Supplies two composite option widgets. HtmlCheckBox pairs a plain QCheckBox with a rich-text
 * label whose clicks are forwarded to the box, and it gives the box the caption's plain text as
 * its accessible name. RadioGroup keeps its radio buttons in an exclusive QButtonGroup whose ids
 * are their positions. A single integer index therefore selects, reports and clears the checked
 * item.
 */
#include "gui/option_widgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace qm {

namespace {

// The caption of an HtmlCheckBox: a click anywhere on it acts as a click on the box.
class ClickableCaption : public QLabel {
 public:
  ClickableCaption(QCheckBox* box, QWidget* parent) : QLabel(parent), box_(box) {
    setTextFormat(Qt::RichText);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Acts only on a left-button release inside the label, so pressing and dragging off the caption
  // does nothing, and a disabled box ignores it. The label still receives the event afterwards.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        box_->isEnabled())
      box_->click();
    QLabel::mouseReleaseEvent(event);
  }

 private:
  QCheckBox* box_;
};

// Parses the HTML and collapses whitespace and line breaks into single spaces. For example, "<b>40
// Bit</b><br>(x)" becomes "40 Bit (x)".
QString PlainOf(const QString& html) {
  QTextDocument doc;
  doc.setHtml(html);
  return doc.toPlainText().simplified();
}

}  // namespace

// One name yields three. "HTMLCheckBoxDelPS" names the check box itself, "HTMLCheckBoxDelPSRow"
// this container, and "HTMLCheckBoxDelPSCaption" the label.
HtmlCheckBox::HtmlCheckBox(const QString& objectName, QWidget* parent) : QWidget(parent) {
  setObjectName(objectName + QStringLiteral("Row"));
  box_ = new QCheckBox(this);
  box_->setObjectName(objectName);
  caption_ = new ClickableCaption(box_, this);
  caption_->setObjectName(objectName + QStringLiteral("Caption"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(box_, 0, Qt::AlignTop);
  layout->addWidget(caption_, 1);
}

void HtmlCheckBox::setHtml(const QString& html) {
  caption_->setText(html);
  // This is the only place the box's accessible name is set, so code that copies it must run after
  // setHtml.
  box_->setAccessibleName(PlainOf(html));
}

void HtmlCheckBox::setHint(const QString& html) {
  box_->setToolTip(html);
  caption_->setToolTip(html);
}

RadioGroup::RadioGroup(const QString& objectName, QWidget* parent) : QGroupBox(parent) {
  setObjectName(objectName);
  group_ = new QButtonGroup(this);
  group_->setExclusive(true);
  layout_ = new QVBoxLayout(this);
  layout_->setSpacing(2);
}

// Each old button is removed from the group before it is deleted. The new buttons get ids 0, 1, 2,
// … matching their position, so item(), itemIndex() and setItemIndex() all speak in positions.
// Three texts on a group named "RadioGroupX" give "RadioGroupXItem0" to "RadioGroupXItem2".
void RadioGroup::setItems(const QStringList& items) {
  for (QAbstractButton* b : group_->buttons()) {
    group_->removeButton(b);
    delete b;
  }
  for (int i = 0; i < items.size(); ++i) {
    auto* radio = new QRadioButton(items[i], this);
    radio->setObjectName(objectName() + QStringLiteral("Item") + QString::number(i));
    group_->addButton(radio, i);
    layout_->addWidget(radio);
  }
}

int RadioGroup::count() const {
  return static_cast<int>(group_->buttons().size());
}

QAbstractButton* RadioGroup::item(int index) const {
  return group_->button(index);
}

int RadioGroup::itemIndex() const {
  // Returns -1 while no button is checked, for example right after setItems.
  return group_->checkedId();
}

void RadioGroup::setItemIndex(int index) {
  if (QAbstractButton* b = group_->button(index)) {
    b->setChecked(true);
    return;
  }
  // An exclusive group never unchecks its last button by itself.
  group_->setExclusive(false);
  for (QAbstractButton* b : group_->buttons()) b->setChecked(false);
  group_->setExclusive(true);
}

}  // namespace qm
