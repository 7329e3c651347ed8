#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/WebRequest.h"

namespace pc::internal {

// One request as the worker sees it: its own copy of the address and settings,
// and a flag the main thread raises to abort. `owner` is only carried back to
// the main thread, which alone may lock it.
struct WebJob {
  std::string url;
  WebRequestSettings settings;
  std::weak_ptr<WebRequest> owner;
  std::atomic<bool> aborted{false};
};

struct WebCompletion {
  std::weak_ptr<WebRequest> owner;
  WebResponse response;
};

// The thread that runs every transfer of one WebClient through one curl multi
// handle. Jobs come in through `Submit` (main thread), answers go out through a
// queue that `Deliver` empties on the main thread. The curl code lives in the .cpp.
class WebWorker {
 public:
  WebWorker();
  ~WebWorker();
  WebWorker(const WebWorker&) = delete;
  WebWorker& operator=(const WebWorker&) = delete;

  // Any thread. After Shutdown the job is answered at once with Aborted.
  void Submit(std::shared_ptr<WebJob> job);
  // Any thread: makes the worker look at aborted jobs now.
  void Wake();
  // Aborts everything in flight, answers it with Aborted and joins the thread.
  // Main thread; safe to call twice.
  void Shutdown();

  // Main thread: hands every queued answer to its request, if it still exists.
  void Deliver();
  size_t inFlight() const { return mInFlight.load(); }

 private:
  struct Curl;
  void Run();
  void Complete(const std::shared_ptr<WebJob>& job, WebResponse response);

  std::unique_ptr<Curl> mCurl;
  mutable std::mutex mMutex;
  std::deque<std::shared_ptr<WebJob>> mIncoming;
  std::vector<WebCompletion> mFinished;
  bool mStopping = false;
  std::atomic<size_t> mInFlight{0};
  std::thread mThread;
};

}  // namespace pc::internal
