#pragma once
#include <QObject>
#include <atomic>
#include <functional>

#include "job/host.h"

namespace qm {

// Lets a conversion run on a thread of its own while the window keeps painting and
// answering: the run's calls on its host are carried over to the window's thread
// (questions wait for their answer, progress does not), and a cancel reaches the
// run at its next checkpoint, where it used to look for the cancel button's click.
class RunRelay : public RunHost {
 public:
  // `target` is the window's own host; `context` an object of the window's thread.
  RunRelay(RunHost& target, QObject* context) : target_(target), context_(context) {}

  // Runs `work` on a worker thread; returns when it has ended, the window's events
  // processed meanwhile. An exception of `work` is raised here.
  void Run(const std::function<void()>& work);
  // Asks the running work to stop; `apply` runs on the worker at its next checkpoint.
  void Cancel() { cancel_ = true; }
  void SetCancelAction(std::function<void()> apply) { applyCancel_ = std::move(apply); }

  void SetProgressMax(int max) override;
  void SetProgressPos(int pos) override;
  void ProgressStep() override;
  void SetRunning(bool running) override;
  int ShowMessage(const QString& headline, const QString& message, int helpContext,
                  uint16_t buttons, DlgKind kind) override;
  bool AskPassword(const QString& message, bool& save, QString& password) override;
  void ProcessEvents() override;
  void Beep() override;
  void RefreshFileList() override;
  QStringList SelectedFiles() const override;

 private:
  bool OnWorker() const;
  // On the window's thread: now when called there, else queued (Post) or waited for (Call).
  void Post(std::function<void()> f);
  void Call(const std::function<void()>& f) const;

  RunHost& target_;
  QObject* context_;
  std::atomic<bool> cancel_{false};
  std::function<void()> applyCancel_;
};

}  // namespace qm
