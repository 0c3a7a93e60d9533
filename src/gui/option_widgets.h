#pragma once
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QVBoxLayout;

namespace qm {

// A check box with a rich-text caption (QCheckBox draws plain text only): the box
// carries the object name, the caption beside it toggles it when clicked, and
// screen readers hear the caption as the box's name.
class HtmlCheckBox : public QWidget {
 public:
  HtmlCheckBox(const QString& objectName, QWidget* parent);
  void setHtml(const QString& html);
  void setHint(const QString& html);
  QCheckBox* box() const { return box_; }
  QLabel* caption() const { return caption_; }

 private:
  QCheckBox* box_;
  QLabel* caption_;
};

// A titled group of radio buttons of which at most one is checked; items are
// addressed by position (-1: none).
class RadioGroup : public QGroupBox {
 public:
  RadioGroup(const QString& objectName, QWidget* parent);
  // Clears the group and adds one radio button per text; nothing is checked.
  void setItems(const QStringList& items);
  int count() const;
  QAbstractButton* item(int index) const;
  int itemIndex() const;
  // Checks the item at `index`; any other value leaves none checked.
  void setItemIndex(int index);

 private:
  QButtonGroup* group_;
  QVBoxLayout* layout_;
};

}  // namespace qm
