#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>

class QWidget;

// Runs the window's long steps (loading, the picks, Show) off the user-interface thread, so
// that the window keeps painting and can offer a way out. A step that ends within `kQuiet`
// runs exactly as a handler always did: no event is handled meanwhile. During a longer one
// the window keeps painting but takes no input: until `kShownAfter` the user's input waits
// and is handled after the step, as when the handler held the thread; from then on a busy
// indicator with a Cancel button is shown, and input anywhere else is dropped. The step's
// results are shown only once it has ended, so the window shows the same things in the same
// order as when the step blocked it.
class LongSteps {
 public:
  static constexpr std::chrono::milliseconds kQuiet{20};
  static constexpr std::chrono::milliseconds kShownAfter{200};

  explicit LongSteps(QWidget* window) : window_(window) {}

  // Runs `step` on a worker thread and returns once it has ended. True when it ran to its
  // end; false when it stopped because the user pressed Cancel (it threw Cancelled). Any
  // other exception it throws is thrown again here.
  bool Run(const QString& what, const std::function<void()>& step);

  // Set while a Cancel is pending: the flag the step's loops look at.
  const std::atomic<bool>* cancel_flag() const { return &cancel_; }

  // How long the user-interface thread was last kept from its events by a step.
  std::chrono::nanoseconds last_hold() const { return last_hold_; }

 private:
  QWidget* window_;
  std::atomic<bool> cancel_{false};
  std::chrono::nanoseconds last_hold_{0};
};
