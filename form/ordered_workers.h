#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Threads that answer jobs at once and give the answers back in the order the jobs were
// handed over, so that what is written is the same whatever the number of threads. Each
// thread answers with a context of its own (for a batch: a copy of the form as loaded, with
// its own query state and scratch over the one shared network).
//
// One thread hands jobs over and takes answers back; it alone calls Submit() and
// WriteDone(). A job is answered in place, by `answer(context, job)`; an exception that
// escapes it is thrown again from the call that would have written that job.
template <typename Job, typename Context>
class OrderedWorkers {
 public:
  using Writer = std::function<void(const Job&)>;

  // `count` threads, thread j answering with `make_context(j)`. At most `window` jobs are
  // held (handed over and not yet written), and no more than `bytes_held` bytes of them, as
  // `size(job)` counts them before they are answered.
  OrderedWorkers(std::size_t count,
                 const std::function<std::unique_ptr<Context>(std::size_t)>& make_context,
                 std::function<void(Context&, Job&)> answer,
                 std::function<std::size_t(const Job&)> size, std::size_t window,
                 std::size_t bytes_held)
      : answer_(std::move(answer)), size_(std::move(size)), window_(window > 0 ? window : 1),
        bytes_held_(bytes_held) {
    contexts_.reserve(count);
    for (std::size_t j = 0; j < count; ++j) contexts_.push_back(make_context(j));
    threads_.reserve(count);
    for (std::size_t j = 0; j < count; ++j)
      threads_.emplace_back([this, j] { Work(*contexts_[j]); });
  }
  ~OrderedWorkers() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    job_ready_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  OrderedWorkers(const OrderedWorkers&) = delete;
  OrderedWorkers& operator=(const OrderedWorkers&) = delete;

  // Hands `job` over. While too many jobs are held, writes the oldest ones first (waiting for
  // their answers).
  void Submit(Job job, const Writer& write) {
    const std::size_t bytes = size_(job);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!held_.empty() && (held_.size() >= window_ || bytes_ + bytes > bytes_held_))
      WriteFront(lock, write);
    bytes_ += bytes;
    held_.push_back(std::make_unique<Slot>(std::move(job), bytes));
    waiting_.push_back(held_.back().get());
    lock.unlock();
    job_ready_.notify_one();
  }

  // Writes the answers given so far, oldest first, up to the first job not yet answered;
  // with `all`, waits for every job handed over and writes it.
  void WriteDone(bool all, const Writer& write) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!held_.empty() && (all || held_.front()->done)) WriteFront(lock, write);
  }

 private:
  struct Slot {
    Slot(Job j, std::size_t b) : job(std::move(j)), bytes(b) {}
    Job job;
    std::size_t bytes = 0;
    bool done = false;
    std::exception_ptr failure;
  };

  // Waits for the oldest job's answer and writes it, without the lock held.
  void WriteFront(std::unique_lock<std::mutex>& lock, const Writer& write) {
    answered_.wait(lock, [&] { return held_.front()->done; });
    std::unique_ptr<Slot> slot = std::move(held_.front());
    held_.pop_front();
    lock.unlock();
    if (slot->failure) std::rethrow_exception(slot->failure);
    write(slot->job);
    lock.lock();
  }

  void Work(Context& context) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      job_ready_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      Slot* slot = waiting_.front();
      waiting_.pop_front();
      lock.unlock();
      try {
        answer_(context, slot->job);
      } catch (...) {
        slot->failure = std::current_exception();
      }
      lock.lock();
      bytes_ -= slot->bytes;
      slot->done = true;
      answered_.notify_all();
    }
  }

  std::function<void(Context&, Job&)> answer_;
  std::function<std::size_t(const Job&)> size_;
  const std::size_t window_;
  const std::size_t bytes_held_;
  std::vector<std::unique_ptr<Context>> contexts_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable job_ready_;  // a job waits for a thread, or the threads stop
  std::condition_variable answered_;   // a job was answered
  std::deque<std::unique_ptr<Slot>> held_;  // handed over and not yet written, in order
  std::deque<Slot*> waiting_;               // handed over and not yet taken by a thread
  std::size_t bytes_ = 0;                   // of the held jobs not yet answered
  bool stopping_ = false;
};
