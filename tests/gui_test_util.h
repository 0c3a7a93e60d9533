#pragma once
// Helpers of the widget tests: answering modal dialogs in order, and typing keys.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <vector>

namespace qm::test {

// Lets the event loop run until `condition` holds; false after `ms` without.
inline bool WaitFor(const std::function<bool()>& condition, int ms = 15000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > ms) return false;
    QTest::qWait(10);
  }
  return true;
}

// Closes a dialog as its Escape key would.
inline void CloseDialog(QWidget* dialog) {
  if (auto* box = qobject_cast<QMessageBox*>(dialog); box && box->escapeButton())
    box->escapeButton()->click();
  else if (auto* d = qobject_cast<QDialog*>(dialog))
    d->done(QDialog::Rejected);
}

// Runs `open`, which returns once the dialogs it shows are closed. Each step acts on
// the next modal dialog that comes up, in order, and runs outside the poll, so a
// step may open a further modal dialog itself. A dialog no step expects, or one left
// open for 30 s, is closed and fails the test instead of hanging it.
template <class Open>
auto WithDialogs(std::vector<std::function<void(QWidget*)>> steps, Open open) {
  auto seen = std::make_shared<std::vector<QPointer<QWidget>>>();
  auto next = std::make_shared<size_t>(0);
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&steps, seen, next] {
    QWidget* top = QApplication::activeModalWidget();
    if (!top) return;
    for (const QPointer<QWidget>& s : *seen)
      if (s.data() == top) return;
    seen->emplace_back(top);
    if (*next >= steps.size()) {
      ADD_FAILURE() << "unexpected dialog " << top->objectName().toStdString();
      QTimer::singleShot(0, top, [top] { CloseDialog(top); });
      return;
    }
    auto step = steps[(*next)++];
    QTimer::singleShot(0, top, [top, step] { step(top); });
    QTimer::singleShot(30000, top, [top] {
      ADD_FAILURE() << "dialog left open: " << top->objectName().toStdString();
      CloseDialog(top);
    });
  });
  poll.start();
  auto result = open();
  poll.stop();
  EXPECT_EQ(*next, steps.size()) << "fewer dialogs came up than expected";
  return result;
}

// A key typed into `field` (press and release), with the text it types.
inline void TypeInto(QWidget* field, int key, const QString& text = {},
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(field, &press);
  QApplication::sendEvent(field, &release);
}

}  // namespace qm::test
