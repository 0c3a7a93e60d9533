/*
 * Carries a run's host calls to the window's thread. Run starts the work on a QThread and spins a
 * local event loop on the calling thread until the work finishes. Post queues a call without
 * waiting for it. Call blocks until the call has run. Both run the call directly when already on
 * context_'s thread. A cancel is a flag that the worker consumes in ProcessEvents.
 */
#include "gui/run_relay.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <exception>

namespace qm {

void RunRelay::Run(const std::function<void()>& work) {
  // Resets the flag so that a cancel left over from an earlier run does not stop this one.
  cancel_ = false;
  std::exception_ptr error;
  // work and error are captured by reference; Run stays in this frame until the thread has been
  // waited for.
  QThread* worker = QThread::create([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
  });
  QEventLoop loop;
  // Connected before start, so that the finished signal cannot come before the loop listens for
  // it.
  QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
  worker->start();
  loop.exec();
  // The loop can quit as finished is emitted; waiting makes sure the thread has fully ended before
  // it is deleted.
  worker->wait();
  delete worker;
  if (error) std::rethrow_exception(error);
}

bool RunRelay::OnWorker() const {
  return QThread::currentThread() != context_->thread();
}

void RunRelay::Post(std::function<void()> f) {
  if (!OnWorker())
    f();
  else
    QMetaObject::invokeMethod(context_, std::move(f), Qt::QueuedConnection);
}

void RunRelay::Call(const std::function<void()>& f) const {
  // Called on the window's thread itself, a blocking queued call would wait on its own thread
  // forever, so it runs directly there.
  if (!OnWorker())
    f();
  else
    QMetaObject::invokeMethod(context_, f, Qt::BlockingQueuedConnection);
}

void RunRelay::SetProgressMax(int max) {
  // The value is captured by copy, because the queued call may run after this method has returned.
  Post([this, max] { target_.SetProgressMax(max); });
}

void RunRelay::SetProgressPos(int pos) {
  Post([this, pos] { target_.SetProgressPos(pos); });
}

void RunRelay::ProgressStep() {
  Post([this] { target_.ProgressStep(); });
}

void RunRelay::SetRunning(bool running) {
  Post([this, running] { target_.SetRunning(running); });
}

int RunRelay::ShowMessage(const QString& headline, const QString& message, int helpContext,
                          uint16_t buttons, DlgKind kind) {
  int result = 0;
  Call([&] { result = target_.ShowMessage(headline, message, helpContext, buttons, kind); });
  return result;
}

bool RunRelay::AskPassword(const QString& message, bool& save, QString& password) {
  bool ok = false;
  Call([&] { ok = target_.AskPassword(message, save, password); });
  return ok;
}

void RunRelay::ProcessEvents() {
  if (!OnWorker()) {
    target_.ProcessEvents();
    return;
  }
  // The worker's own queued events; the window's thread needs no help.
  QCoreApplication::processEvents();
  // exchange clears the flag, so one Cancel applies the action only once.
  if (cancel_.exchange(false) && applyCancel_) applyCancel_();
}

void RunRelay::Beep() {
  Post([this] { target_.Beep(); });
}

void RunRelay::RefreshFileList() {
  Post([this] { target_.RefreshFileList(); });
}

QStringList RunRelay::SelectedFiles() const {
  QStringList files;
  Call([&] { files = target_.SelectedFiles(); });
  return files;
}

}  // namespace qm
