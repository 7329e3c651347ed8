/*
 * Runs web transfers on one background thread through curl's multi interface. Submit queues a job
 * and wakes the thread; Run gives each job a curl handle, moves the data and lets Outcome turn the
 * result into a response. Complete queues that response, and Deliver passes it to the request on
 * the main thread. The active transfers belong to the worker thread while it runs, whereas the two
 * queues and the stop flag are shared under mMutex. The thread has to be joined before the multi
 * handle is cleaned up.
 */
#include "platform/net/internal/WebWorker.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace pc::internal {

namespace {

// Loopback never goes through a proxy, whatever the environment says.
constexpr const char* kLoopback = "localhost,127.0.0.1,::1";
// How long the worker sleeps when nothing wakes it; curl's own timers wake it earlier. [Units: ms]
constexpr int kIdlePollMs = 1000;

// curl_global_init and curl_global_cleanup are paired across every live worker.
std::mutex gGlobalMutex;
int gGlobalUsers = 0;

// The first worker initialises curl and later ones only raise the count, so clients alive together
// share one initialisation.
void AcquireCurl() {
  std::lock_guard<std::mutex> lock(gGlobalMutex);
  if (gGlobalUsers++ == 0) curl_global_init(CURL_GLOBAL_DEFAULT);
}

// Pairs with one AcquireCurl. With two workers the count goes 2, 1, 0 and only the last step tears
// curl down, so a worker calls this after its own multi handle is gone.
void ReleaseCurl() {
  std::lock_guard<std::mutex> lock(gGlobalMutex);
  if (--gGlobalUsers == 0) curl_global_cleanup();
}

// Rounds to the nearest millisecond but never below 1, because curl does not take 0 as a short
// timeout: 0.0004 s rounds to 0 and becomes 1, while 2.5 s becomes 2500.
long ToMilliseconds(float seconds) {
  return std::max(1L, static_cast<long>(std::lround(seconds * 1000.0)));
}

// CURLOPT_NOPROXY replaces curl's own reading of the environment, so the user's list is appended
// here. The lower-case name wins; an empty value counts as unset and the next name is tried.
std::string NoProxyList() {
  std::string list = kLoopback;
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
      list += ",";
      list += value;
      break;
    }
  }
  return list;
}

bool IsHttp(const std::string& url) {
  return strncasecmp(url.c_str(), "http:", 5) == 0 || strncasecmp(url.c_str(), "https:", 6) == 0;
}

// One transfer on the multi handle.
struct Transfer {
  std::shared_ptr<WebJob> job;
  CURL* easy = nullptr;
  std::vector<uint8_t> body;
  bool tooLarge = false;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // A return value other than n tells curl to fail the transfer. The test comes before the insert,
  // so the body never outgrows the cap: with a cap of 100 and 90 bytes held, a chunk of 10 is
  // taken and one of 11 is refused whole.
  static size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (self->body.size() + n > self->job->settings.maxBytes) {
      self->tooLarge = true;
      return 0;  // curl ends the transfer with a write error
    }
    self->body.insert(self->body.end(), reinterpret_cast<uint8_t*>(data),
                      reinterpret_cast<uint8_t*>(data) + n);
    return n;
  }

  // A non-zero result makes curl stop with CURLE_ABORTED_BY_CALLBACK, which Outcome reports as
  // Aborted.
  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->job->aborted.load() ? 1 : 0;
  }
};

std::string TooLargeText(size_t limit) {
  return "The answer is larger than the limit of " + std::to_string(limit) + " bytes";
}

// Prefers the detailed message curl left in the buffer and falls back to the general text for the
// code. Line ends are trimmed because the error must be a single line.
std::string CurlText(const Transfer& t, CURLcode code) {
  if (t.errorBuffer[0] != '\0') {
    std::string text = t.errorBuffer;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  return curl_easy_strerror(code);
}

// Needs the easy handle still alive: the status is read from it, and the content type is a pointer
// into it that is copied here.
WebResponse Outcome(Transfer& t, CURLcode code) {
  WebResponse response;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &response.statusCode);
  if (const char* type = nullptr; curl_easy_getinfo(t.easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
    response.contentType = type;
  const WebRequestSettings& settings = t.job->settings;
  // The flag is tested first because a refusal by OnData reaches this point as a write error,
  // which would otherwise be reported as Network.
  if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    response.errorKind = WebError::TooLarge;
    response.error = TooLargeText(settings.maxBytes);
  } else if (code == CURLE_ABORTED_BY_CALLBACK) {
    response.errorKind = WebError::Aborted;
    response.error = "The request was aborted";
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    response.errorKind = WebError::Timeout;
    response.error = CurlText(t, code);
  } else if (code == CURLE_TOO_MANY_REDIRECTS) {
    response.errorKind = WebError::TooManyRedirects;
    response.error = CurlText(t, code);
  } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
    // The address itself was checked before; only a redirect can lead elsewhere.
    response.errorKind = WebError::Refused;
    response.error =
        "Refused to follow a redirect to an address that is not http or https (" + CurlText(t, code) + ")";
  } else if (code != CURLE_OK) {
    response.errorKind = WebError::Network;
    response.error = CurlText(t, code);
  } else if (IsHttp(t.job->url) && response.statusCode >= 400) {
    // For curl a 404 is a completed transfer, so the status is judged here, before decoding, and
    // an error page is never taken for a picture.
    response.errorKind = WebError::HttpStatus;
    response.error = "The server answered with HTTP status " + std::to_string(response.statusCode);
  } else if (settings.decodeImage) {
    ImageDecodeResult decoded = ImageDecoder::Decode(t.body, settings.imageLimits);
    if (decoded) {
      response.image = std::move(decoded.image);
    } else {
      response.errorKind = WebError::Decode;
      response.error = decoded.error;
      if (!response.contentType.empty()) response.error += " (served as " + response.contentType + ")";
    }
  }
  // A decoded image request keeps its encoded bytes as well; any error leaves them empty.
  if (response.errorKind == WebError::None) response.bytes = std::move(t.body);
  return response;
}

}  // namespace

struct WebWorker::Curl {
  CURLM* multi = nullptr;
  std::string noProxy = NoProxyList();
  // Owns the running transfers, keyed by easy handle because that is what curl's completion
  // message carries.
  std::map<CURL*, std::unique_ptr<Transfer>> active;
};

// The multi handle must exist before the thread starts, since Run reads it without a lock.
WebWorker::WebWorker() : mCurl(std::make_unique<Curl>()) {
  AcquireCurl();
  mCurl->multi = curl_multi_init();
  mThread = std::thread([this] { Run(); });
}

WebWorker::~WebWorker() {
  Shutdown();
}

void WebWorker::Submit(std::shared_ptr<WebJob> job) {
  // Counted before the job is queued: the count is unsigned, and a delivery that lowered it first
  // would wrap it around.
  ++mInFlight;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mStopping) {
      mIncoming.push_back(std::move(job));
      job = nullptr;
    }
  }
  // Still set only if the worker is stopping. Answered outside the block above because Complete
  // takes the same mutex.
  if (job) {
    WebResponse response;
    response.errorKind = WebError::Aborted;
    response.error = "The web client has shut down";
    Complete(job, std::move(response));
    return;
  }
  Wake();
}

void WebWorker::Wake() {
  // The lock keeps Shutdown from cleaning up the handle between the null test and the wakeup.
  std::lock_guard<std::mutex> lock(mMutex);
  if (mCurl->multi != nullptr) curl_multi_wakeup(mCurl->multi);
}

void WebWorker::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStopping = true;
    if (mCurl->multi != nullptr) curl_multi_wakeup(mCurl->multi);
  }
  // Joined without the mutex, which Run needs to see the stop flag and to queue its last answers.
  // On a second call the thread is no longer joinable and the handle is null, so nothing happens.
  if (mThread.joinable()) mThread.join();
  std::lock_guard<std::mutex> lock(mMutex);
  if (mCurl->multi != nullptr) {
    curl_multi_cleanup(mCurl->multi);
    mCurl->multi = nullptr;
    ReleaseCurl();
  }
}

// Called once for each submitted job, which keeps the in-flight count balanced. The owner is only
// tested, not locked: a lock here could make the worker the last holder and run the request's
// destructor on this thread.
void WebWorker::Complete(const std::shared_ptr<WebJob>& job, WebResponse response) {
  // Nobody will read the answer of a dropped request: only its place in the count is queued.
  if (job->aborted.load() || job->owner.expired()) response = WebResponse{};
  std::lock_guard<std::mutex> lock(mMutex);
  mFinished.push_back({job->owner, std::move(response)});
}

void WebWorker::Deliver() {
  std::vector<WebCompletion> finished;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    // Swapped out so that Finish runs without the mutex and the worker can go on queueing answers.
    finished.swap(mFinished);
  }
  for (WebCompletion& c : finished) {
    --mInFlight;
    if (std::shared_ptr<WebRequest> request = c.owner.lock()) request->Finish(std::move(c.response));
  }
}

void WebWorker::Run() {
  CURLM* multi = mCurl->multi;
  auto& active = mCurl->active;

  // Each failure path still calls Complete, so the request gets an answer and the count can fall.
  auto start = [&](std::shared_ptr<WebJob> job) {
    auto t = std::make_unique<Transfer>();
    t->job = std::move(job);
    t->easy = curl_easy_init();
    if (t->easy == nullptr) {
      WebResponse response;
      response.errorKind = WebError::Network;
      response.error = "Cannot start a transfer";
      Complete(t->job, std::move(response));
      return;
    }
    const WebRequestSettings& s = t->job->settings;
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, t->job->url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // Narrower than the list for the first address: a server's redirect must not lead to a local
    // file.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(s.maxRedirects));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ToMilliseconds(s.timeoutSeconds));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ToMilliseconds(s.connectTimeoutSeconds));
    // Stops a transfer whose declared length exceeds the cap; OnData covers undeclared lengths.
    // The bound of 2^62 keeps a huge cap from turning negative in the signed curl_off_t.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<uint64_t>(s.maxBytes, uint64_t{1} << 62)));
    // Keeps curl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_NOPROXY, mCurl->noProxy.c_str());
    curl_easy_setopt(e, CURLOPT_USERAGENT, "PatrolCity");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    // curl calls the progress function only when this is 0.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    if (curl_multi_add_handle(multi, e) != CURLM_OK) {
      WebResponse response;
      response.errorKind = WebError::Network;
      response.error = "Cannot start a transfer";
      curl_easy_cleanup(e);
      Complete(t->job, std::move(response));
      return;
    }
    // Moving the pointer leaves the Transfer at the same heap address, so the pointers given to
    // curl stay valid.
    active.emplace(e, std::move(t));
  };

  auto finish = [&](CURL* easy, WebResponse response) {
    auto it = active.find(easy);
    if (it == active.end()) return;
    // Held until the end of the function, because curl may use the transfer's buffers until the
    // handle is cleaned up.
    std::unique_ptr<Transfer> t = std::move(it->second);
    active.erase(it);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    Complete(t->job, std::move(response));
  };

  auto aborted = [](const char* why) {
    WebResponse response;
    response.errorKind = WebError::Aborted;
    response.error = why;
    return response;
  };

  while (true) {
    std::deque<std::shared_ptr<WebJob>> incoming;
    bool stopping = false;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      incoming.swap(mIncoming);
      stopping = mStopping;
    }
    if (stopping) {
      for (auto& job : incoming) Complete(job, aborted("The web client has shut down"));
      break;
    }
    for (auto& job : incoming) {
      if (job->aborted.load())
        Complete(job, aborted("The request was aborted"));
      else
        start(std::move(job));
    }
    // Collected first, since finish erases from the map being walked.
    std::vector<CURL*> dropped;
    for (auto& [easy, t] : active)
      if (t->job->aborted.load()) dropped.push_back(easy);
    for (CURL* easy : dropped) finish(easy, aborted("The request was aborted"));

    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = active.find(msg->easy_handle);
      if (it == active.end()) continue;
      // Decoding an image happens here, on the worker, so the frame never waits for it.
      WebResponse response = Outcome(*it->second, msg->data.result);
      // Removing the handle invalidates msg, so Outcome has to read the result before this call.
      finish(msg->easy_handle, std::move(response));
    }
    // Sleeps until a socket, a curl timer, a wakeup or the time limit. A wakeup sent before the
    // sleep begins still ends it at once, so a job queued during this pass is not held up.
    curl_multi_poll(multi, nullptr, 0, kIdlePollMs, nullptr);
  }

  std::vector<CURL*> remaining;
  for (auto& [easy, t] : active) remaining.push_back(easy);
  for (CURL* easy : remaining) finish(easy, aborted("The web client has shut down"));
}

}  // namespace pc::internal
