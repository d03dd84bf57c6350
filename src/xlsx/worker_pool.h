#pragma once

// WorkerPool: the threads a package is rendered and compressed on. Work is handed in as
// functions and answered through futures, so the caller collects results in the order
// it chose, whatever order they finish in. A pool of one thread runs each function at
// once on the calling thread: the same results, no threads.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace qvorn::xlsx {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  unsigned threads() const noexcept { return threads_; }

  template <class F>
  auto submit(F work) -> std::future<std::invoke_result_t<F>> {
    using Result = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    std::future<Result> result = task->get_future();
    if (workers_.empty()) {
      (*task)();
    } else {
      enqueue([task] { (*task)(); });
    }
    return result;
  }

 private:
  void enqueue(std::function<void()> job);
  void run();
  void stop() noexcept;  // the workers told to end when the queue is empty, and joined

  unsigned threads_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
};

// The threads to use when the caller names none: the processors this process may run on.
unsigned defaultThreadCount();

}  // namespace qvorn::xlsx
