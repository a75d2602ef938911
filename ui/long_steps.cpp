#include "ui/long_steps.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "network/query_state.h"

namespace {

// Drops the user's input to every widget but `open`'s while installed: the window takes no
// input while it waits for a step, yet stays enabled (a disabled window would disable its
// dialog too) and keeps painting.
class InputBlocker : public QObject {
 public:
  explicit InputBlocker(QWidget* open) : open_(open) { qApp->installEventFilter(this); }
  ~InputBlocker() override { qApp->removeEventFilter(this); }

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
        return widget == nullptr || !(widget == open_ || open_->isAncestorOf(widget));
      }
      default:
        return false;
    }
  }

 private:
  QWidget* open_;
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
    // Long: the window waits for the step with its events running, and takes no input.
    QEventLoop loop;
    QProgressDialog progress(what, QCoreApplication::translate("LongSteps", "取消"), 0, 0, window_);
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setMinimumDuration(std::numeric_limits<int>::max());  // shown by the timer below
    QTimer::singleShot(kShownAfter - kQuiet, &progress, [&progress] { progress.show(); });
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [this] { cancel_ = true; });
    const InputBlocker blocker(&progress);
    bool wait;
    {
      const std::lock_guard lock(shared.mutex);
      wait = !shared.ended;
      if (wait) shared.loop = &loop;
    }
    if (wait) loop.exec();
    {
      const std::lock_guard lock(shared.mutex);
      shared.loop = nullptr;
    }
  }
  worker.join();
  if (error) std::rethrow_exception(error);
  return !cancelled;
}
