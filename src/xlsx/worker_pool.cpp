#include "xlsx/worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

namespace qvorn::xlsx {

WorkerPool::WorkerPool(unsigned threads) : threads_(std::max(1u, threads)) {
  if (threads_ == 1) return;
  try {
    workers_.reserve(threads_);
    for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back([this] { run(); });
  } catch (const std::system_error&) {
    // The system would not start another thread (EAGAIN: its limits, or memory for the
    // stack): the work goes on the threads there are, or on the caller when there are none.
    if (workers_.empty()) threads_ = 1;
  } catch (...) {
    // Out of memory: the threads started end first, since a thread destroyed while it
    // runs ends the process.
    stop();
    throw;
  }
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::stop() noexcept {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, and nothing left to do
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();  // a packaged task: its exception goes to its future
  }
}

unsigned defaultThreadCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace qvorn::xlsx
