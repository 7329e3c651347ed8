/*
 * Starts fetches and tracks each one until it has an outcome. Sending escapes and checks the
 * address, checks the settings, and then either finishes the request at once as refused or hands a
 * job to the client's worker. Results reach a request when someone polls it or asks the client to
 * deliver. All outcomes set here, refusal and abort included, go through Finish, which accepts
 * only the first.
 */
#include "platform/net/WebRequest.h"

#include <strings.h>

#include <cmath>

#include "platform/net/internal/WebWorker.h"

namespace pc {

namespace {

constexpr int kMaxRedirectsLimit = 20;

// Empty when the address may be fetched; otherwise why not.
std::string CheckAddress(const std::string& url) {
  if (url.empty()) return "Cannot fetch an empty address";
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
  // count as control characters.
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return "Cannot fetch an address with control characters";
  for (const char* scheme : {"http://", "https://", "file://"})
    if (strncasecmp(url.c_str(), scheme, std::char_traits<char>::length(scheme)) == 0) return {};
  return "Only http, https and file addresses can be fetched: " + url;
}

// A space is never part of an address; file addresses built from paths may hold one.
std::string EscapeSpaces(std::string url) {
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    if (c == ' ')
      out += "%20";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string WebRequestSettings::Check() const {
  // Written as a negated condition with isfinite, so NaN and infinity are refused along with zero
  // and negatives.
  if (!(std::isfinite(timeoutSeconds) && timeoutSeconds > 0.0f)) return "timeoutSeconds must be more than 0";
  if (!(std::isfinite(connectTimeoutSeconds) && connectTimeoutSeconds > 0.0f))
    return "connectTimeoutSeconds must be more than 0";
  if (maxBytes == 0) return "maxBytes must be at least 1";
  if (maxRedirects < 0 || maxRedirects > kMaxRedirectsLimit)
    return "maxRedirects must lie in 0.." + std::to_string(kMaxRedirectsLimit);
  // The image limits count only when an image will be decoded; a plain fetch may leave them at any
  // value.
  if (decodeImage && (imageLimits.maxWidth < 1 || imageLimits.maxHeight < 1 || imageLimits.maxPixels < 1))
    return "imageLimits must all be at least 1";
  return {};
}

WebRequest::WebRequest(std::string url, WebRequestSettings settings)
    : mUrl(std::move(url)), mSettings(std::move(settings)) {}

// Dropping the last reference cancels a fetch still under way.
WebRequest::~WebRequest() {
  Abort();
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url, WebRequestSettings settings) {
  return WebClient::Shared().Send(std::move(url), std::move(settings));
}

std::shared_ptr<WebRequest> WebRequest::GetImage(std::string url, WebRequestSettings settings) {
  settings.decodeImage = true;
  return Get(std::move(url), std::move(settings));
}

// Polling drives progress: until the request is done, each call lets the worker deliver, which may
// finish this request before the return. A refused request has no worker but is already done.
bool WebRequest::isDone() const {
  if (!mDone && mWorker) {
    // Keeps the worker alive through the delivery, which may drop the last request holding it.
    std::shared_ptr<internal::WebWorker> worker = mWorker;
    worker->Deliver();
  }
  return mDone;
}

// The view points into the stored response, so it must not outlive the request.
std::string_view WebRequest::text() const {
  return {reinterpret_cast<const char*>(mResponse.bytes.data()), mResponse.bytes.size()};
}

RgbaImage WebRequest::TakeImage() {
  RgbaImage image;
  if (mResponse.image) {
    image = std::move(*mResponse.image);
    // Moving from an optional leaves it engaged, so it is reset; a second call then returns an
    // empty image.
    mResponse.image.reset();
  }
  return image;
}

// Flags the job before waking the worker, so the flag is already up when the worker looks. The
// request itself finishes as aborted right away, without waiting for the worker. On a finished
// request this does nothing, as Finish has let go of the job.
void WebRequest::Abort() {
  if (mJob) {
    mJob->aborted = true;
    if (mWorker) mWorker->Wake();
  }
  if (mDone) return;
  WebResponse response;
  response.errorKind = WebError::Aborted;
  response.error = "The request was aborted";
  Finish(std::move(response));
}

// The first outcome stands: a result arriving after an abort is dropped, and so is an abort after
// a result.
void WebRequest::Finish(WebResponse response) {
  if (mDone) return;
  mDone = true;
  mResponse = std::move(response);
  mJob.reset();
}

const char* WebRequest::ErrorName(WebError kind) {
  switch (kind) {
    case WebError::None:
      return "None";
    case WebError::Refused:
      return "Refused";
    case WebError::Network:
      return "Network";
    case WebError::Timeout:
      return "Timeout";
    case WebError::TooLarge:
      return "TooLarge";
    case WebError::HttpStatus:
      return "HttpStatus";
    case WebError::TooManyRedirects:
      return "TooManyRedirects";
    case WebError::Decode:
      return "Decode";
    case WebError::Aborted:
      return "Aborted";
  }
  return "?";
}

WebClient::WebClient() : mWorker(std::make_shared<internal::WebWorker>()) {}

WebClient::~WebClient() {
  mWorker->Shutdown();
}

WebClient& WebClient::Shared() {
  // Created on first use and destroyed at program exit, when the destructor shuts the worker down.
  static WebClient client;
  return client;
}

// Returns a request in every case; a refusal shows up as a finished request with an error, not as
// a null pointer.
std::shared_ptr<WebRequest> WebClient::Send(std::string url, WebRequestSettings settings) {
  std::shared_ptr<WebRequest> request(new WebRequest(EscapeSpaces(std::move(url)), std::move(settings)));
  std::string refused = CheckAddress(request->mUrl);
  if (refused.empty()) refused = request->mSettings.Check();
  if (!refused.empty()) {
    WebResponse response;
    response.errorKind = WebError::Refused;
    response.error = std::move(refused);
    request->Finish(std::move(response));
    return request;
  }
  auto job = std::make_shared<internal::WebJob>();
  job->url = request->mUrl;
  job->settings = request->mSettings;
  job->owner = request;
  // The worker and job are stored before Submit, so the request can already be aborted or polled
  // once the worker has its job.
  request->mWorker = mWorker;
  request->mJob = job;
  mWorker->Submit(std::move(job));
  return request;
}

void WebClient::DeliverFinished() {
  mWorker->Deliver();
}

size_t WebClient::inFlight() const {
  return mWorker->inFlight();
}

}  // namespace pc
