#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Routine.h"
#include "platform/net/ImageDecoder.h"
#include "platform/net/RgbaImage.h"

namespace pc {

namespace internal {
class WebWorker;
struct WebJob;
}  // namespace internal

// Why a request gave no answer.
enum class WebError {
  None,
  Refused,           // not an http, https or file address, bad settings, or a redirect to another scheme
  Network,           // no connection, a broken or cut-short answer, a missing file
  Timeout,           // the answer did not arrive within the request's time
  TooLarge,          // the answer is larger than the request's cap
  HttpStatus,        // the server answered with a status of 400 or more
  TooManyRedirects,  // more redirects than allowed (a redirect loop)
  Decode,            // an image request whose answer is not a picture within the limits
  Aborted,           // aborted, or the web client shut down first
};

// Per-request settings; the defaults suit the promotion feed and its banners.
struct WebRequestSettings {
  // The whole request, from connecting to the last byte. [Units: s] [Limit: > 0]
  float timeoutSeconds = 30.0f;
  // Connecting alone. [Units: s] [Limit: > 0]
  float connectTimeoutSeconds = 10.0f;
  // The largest answer body accepted; a larger one is a TooLarge error, found from
  // the declared length when there is one, else as the bytes arrive. [Units: bytes] [Limit: >= 1]
  size_t maxBytes = 8u * 1024u * 1024u;
  // Redirects followed before the request fails. [Limit: 0..20]
  int maxRedirects = 5;
  // Decode the answer as a PNG or JPEG picture within `imageLimits`.
  bool decodeImage = false;
  ImageLimits imageLimits;

  // Why these settings cannot be used; empty when they can.
  std::string Check() const;
};

// What a finished request holds.
struct WebResponse {
  WebError errorKind = WebError::None;
  std::string error;               // one line; empty on success
  long statusCode = 0;             // the last HTTP status; 0 for file addresses and for no answer
  std::vector<uint8_t> bytes;      // the body on success, empty on any error
  std::string contentType;         // as the server declared it; may be empty
  std::optional<RgbaImage> image;  // image requests that succeeded
};

// A web request in flight: fetches one http, https or file address on the web
// client's worker thread while the game runs on. A routine waits for it with
// `co_await WaitFor(request)`; the answer is then read on the main thread.
//
// Threads: created, read and destroyed on the main thread only. The worker never
// touches this object: it queues the finished answer, and isDone() (or
// WebClient::DeliverFinished()) moves it here.
//
// Dropping the last reference aborts the transfer, so a routine that ends with its
// object stops its download as well.
class WebRequest : public Operation {
 public:
  // Starts a request on the shared client.
  static std::shared_ptr<WebRequest> Get(std::string url, WebRequestSettings settings = {});
  // The same with decodeImage set.
  static std::shared_ptr<WebRequest> GetImage(std::string url, WebRequestSettings settings = {});

  ~WebRequest() override;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  bool isDone() const override;
  // Done without an error.
  bool ok() const { return isDone() && mResponse.errorKind == WebError::None; }

  const std::string& url() const { return mUrl; }
  const WebRequestSettings& settings() const { return mSettings; }

  // The answer; meaningful once isDone().
  const WebResponse& response() const { return mResponse; }
  WebError errorKind() const { return mResponse.errorKind; }
  const std::string& error() const { return mResponse.error; }
  long statusCode() const { return mResponse.statusCode; }
  const std::vector<uint8_t>& bytes() const { return mResponse.bytes; }
  std::string_view text() const;
  // The decoded picture of an image request that succeeded; null otherwise.
  const RgbaImage* image() const { return mResponse.image ? &*mResponse.image : nullptr; }
  // Moves the picture out (an empty image when there is none).
  RgbaImage TakeImage();

  // Stops the transfer; the request is done at once with an Aborted error.
  // Nothing happens to a request that is already done.
  void Abort();

  static const char* ErrorName(WebError kind);

 private:
  friend class WebClient;
  friend class internal::WebWorker;
  WebRequest(std::string url, WebRequestSettings settings);
  void Finish(WebResponse response);

  std::string mUrl;
  WebRequestSettings mSettings;
  std::shared_ptr<internal::WebWorker> mWorker;
  std::shared_ptr<internal::WebJob> mJob;
  bool mDone = false;
  WebResponse mResponse;
};

// Runs web requests on one worker thread (many transfers at once) and hands their
// answers to the main thread. The shared client starts with the first request
// and stops when the program exits; tests may make their own.
//
// Destroying a client aborts what it still has in flight and joins its thread;
// requests it started then report Aborted.
class WebClient {
 public:
  WebClient();
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  static WebClient& Shared();

  // Checks the address and the settings, then hands the request to the worker. A
  // refused request is done at once. Main thread.
  std::shared_ptr<WebRequest> Send(std::string url, WebRequestSettings settings = {});

  // Moves every finished answer to its request. isDone() does this by itself;
  // the frame loop may call it too. Main thread.
  void DeliverFinished();

  // Requests handed to the worker whose answers are not delivered yet.
  size_t inFlight() const;

 private:
  std::shared_ptr<internal::WebWorker> mWorker;
};

}  // namespace pc
