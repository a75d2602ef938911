#include "ui/long_steps.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "network/query_state.h"

namespace {

// Drops the user's input, and requests to close a window, to every widget but `open`'s (none
// until it is set) while installed: the window takes no input while it waits for a step, yet
// stays enabled (a disabled window would disable its dialog too) and keeps painting.
class InputBlocker : public QObject {
 public:
  InputBlocker() { qApp->installEventFilter(this); }
  ~InputBlocker() override { qApp->removeEventFilter(this); }

  void Open(QWidget* open) { open_ = open; }

  bool eventFilter(QObject* receiver, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Wheel:
      case QEvent::Close: {
        auto* widget = qobject_cast<QWidget*>(receiver);
        return widget == nullptr || open_ == nullptr ||
               !(widget == open_ || open_->isAncestorOf(widget));
      }
      default:
        return false;
    }
  }

 private:
  QWidget* open_ = nullptr;
};

}  // namespace

bool LongSteps::Run(const QString& what, const std::function<void()>& step) {
  cancel_ = false;
  // What the worker and this thread share; the worker ends before Run returns.
  struct Shared {
    std::mutex mutex;
    std::condition_variable ended_signal;
    bool ended = false;
    QEventLoop* loop = nullptr;  // the loop to wake when the step ends, if one waits
  } shared;
  std::exception_ptr error;
  bool cancelled = false;
  const auto started = std::chrono::steady_clock::now();
  std::thread worker([&] {
    try {
      step();
    } catch (const Cancelled&) {
      cancelled = true;
    } catch (...) {
      error = std::current_exception();
    }
    const std::lock_guard lock(shared.mutex);
    shared.ended = true;
    shared.ended_signal.notify_all();
    if (shared.loop != nullptr)
      QMetaObject::invokeMethod(shared.loop, "quit", Qt::QueuedConnection);
  });

  bool ended;
  {
    std::unique_lock lock(shared.mutex);
    ended = shared.ended_signal.wait_for(lock, kQuiet, [&] { return shared.ended; });
  }
  last_hold_ = std::chrono::steady_clock::now() - started;
  if (!ended) {
    // Longer: the window waits for the step with its events running. Until the dialog shows,
    // the user's input waits in the window system's queue, to be handled after the step as
    // when the handler held the thread; once the dialog shows, input reaches the dialog only.
    QEventLoop loop;
    InputBlocker blocker;
    bool wait;
    {
      const std::lock_guard lock(shared.mutex);
      wait = !shared.ended;
      if (wait) shared.loop = &loop;
    }
    if (wait) {
      const auto waited = std::chrono::steady_clock::now() - started;
      const auto to_dialog = std::chrono::ceil<std::chrono::milliseconds>(kShownAfter - waited);
      QTimer::singleShot(std::max(to_dialog, std::chrono::milliseconds(0)), &loop,
                         &QEventLoop::quit);
      loop.exec(QEventLoop::ExcludeUserInputEvents);
      {
        const std::lock_guard lock(shared.mutex);
        wait = !shared.ended;
      }
    }
    if (wait) {
      QProgressDialog progress(what, QCoreApplication::translate("LongSteps", "取消"), 0, 0,
                               window_);
      progress.setWindowModality(Qt::WindowModal);
      progress.setAutoReset(false);
      progress.setAutoClose(false);
      progress.setMinimumDuration(0);
      QObject::connect(&progress, &QProgressDialog::canceled, &loop, [this] { cancel_ = true; });
      blocker.Open(&progress);
      progress.show();
      loop.exec();
    }
    {
      const std::lock_guard lock(shared.mutex);
      shared.loop = nullptr;
    }
  }
  worker.join();
  if (error) std::rethrow_exception(error);
  return !cancelled;
}
