/*
 * Sends requests to an HTTP server on this machine and checks how each one ends: as an answer, a
 * picture or an error kind with its reason. The fixture sets up one route per behaviour, such as a
 * slow body, a redirect or a false length. A request is shared between the caller and its client;
 * tests poll it until it is done or let a routine await it while frames run. The last tests drop,
 * abort or shut down running transfers and check how they end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HeadlessRuntime.h"
#include "LocalHttpServer.h"
#include "TempFolder.h"
#include "TestImages.h"
#include "platform/net/WebRequest.h"

namespace pc {
namespace {

using namespace std::chrono_literals;

// 52,428,800 bytes, over six times the 8,388,608-byte limit that the TooLarge cases name.
constexpr size_t kFiftyMegabytes = 50u * 1024u * 1024u;

// Polls until the request is done, for at most `limit`; the test fails rather than hangs.
bool WaitDone(const WebRequest& request, std::chrono::milliseconds limit = 15s) {
  // steady_clock does not jump when the wall time is set, so the limit holds. The loop does not
  // call DeliverFinished: isDone() has to turn true without it.
  auto until = std::chrono::steady_clock::now() + limit;
  while (!request.isDone() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
  return request.isDone();
}

// Delivers answers until the client has none left in flight, for at most `limit`.
bool WaitIdle(WebClient& client, std::chrono::milliseconds limit = 15s) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (true) {
    // Delivering comes first in each pass, so an answer that has just finished is taken in before
    // the count and the clock are checked. At least one delivery happens even with a limit of
    // zero.
    client.DeliverFinished();
    if (client.inFlight() == 0 || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(2ms);
  }
  return client.inFlight() == 0;
}

std::string Text(const std::vector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

class WebRequestTest : public ::testing::Test {
 protected:
  WebRequestTest() {
    // The pictures are encoded before the routes that serve their bytes. The fixture makes a new
    // server for each test, so hit counts start afresh.
    mPng = test::EncodePng(4, 4, test::TwoBands(4, 4, 0xFF0000FF, 0x00FF00FF));
    mJpeg = test::EncodeJpeg(16, 8, test::TwoBands(16, 8, 0xFFFFFFFF, 0x000000FF));
    server.Serve("/text", 200, "text/plain", "hello from the feed server");
    server.Serve("/ad/1.json", 200, "application/json", R"({"slots":[{"slotid":"1a"}]})");
    server.Serve("/banner.png", 200, "image/png", mPng);
    server.Serve("/banner.jpg", 200, "image/jpeg", mJpeg);
    server.Serve("/error", 500, "text/plain", "server trouble");
    server.Serve("/page.png", 200, "text/html", "<!DOCTYPE html><html><body>Moved</body></html>");
    server.Serve("/giant.png", 200, "image/png", test::PngDeclaring(100000, 100000));
    // 1000 steps of 50 ms make a 50 s body, longer than any wait here; the 5 steps of 30 ms below
    // take about 150 ms.
    server.Route("/slow", test::LocalHttpServer::Trickle(1000, 50ms));
    server.Route("/slow-but-finite", test::LocalHttpServer::Trickle(5, 30ms));
    // Declares 1000 bytes but sends only 9, so the loss shows only against the declared length.
    server.Route("/truncated", [](int socket, const std::atomic<bool>&) {
      test::LocalHttpServer::SendAll(socket,
                                     test::LocalHttpServer::Head(200, "text/plain", 1000) + "only this");
    });
    server.Route("/huge", test::LocalHttpServer::Flood(kFiftyMegabytes, true));
    server.Route("/huge-undeclared", test::LocalHttpServer::Flood(kFiftyMegabytes, false));
    server.Redirect("/hop", "/text");
    server.Redirect("/loop", "/loop");
    server.Redirect("/to-file", "file:///etc/hostname");
  }

  test::LocalHttpServer server;
  std::string mPng;
  std::string mJpeg;
};

TEST_F(WebRequestTest, FetchesTextFeedsAndPicturesOverHttp) {
  auto text = WebRequest::Get(server.Url("/text"));
  auto feed = WebRequest::Get(server.Url("/ad/1.json"));
  auto png = WebRequest::GetImage(server.Url("/banner.png"));
  auto jpeg = WebRequest::GetImage(server.Url("/banner.jpg"));
  for (const auto& r : {text, feed, png, jpeg}) {
    SCOPED_TRACE(r->url());
    ASSERT_TRUE(WaitDone(*r));
    EXPECT_TRUE(r->ok()) << r->error();
    EXPECT_EQ(r->statusCode(), 200);
  }
  EXPECT_EQ(text->text(), "hello from the feed server");
  EXPECT_EQ(text->image(), nullptr);
  EXPECT_EQ(feed->text(), R"({"slots":[{"slotid":"1a"}]})");
  EXPECT_EQ(feed->response().contentType, "application/json");

  // An image request keeps the bytes as they came (the cache stores them) beside the picture.
  EXPECT_EQ(Text(png->bytes()), mPng);
  ASSERT_NE(png->image(), nullptr);
  EXPECT_EQ(png->image()->width, 4);
  EXPECT_EQ(png->image()->pixels[1], 255) << "the bottom row is the green band";
  ASSERT_NE(jpeg->image(), nullptr);
  EXPECT_EQ(jpeg->image()->width, 16);
  EXPECT_EQ(jpeg->image()->height, 8);
  // TakeImage hands the picture over, 16 * 8 * 4 = 512 bytes, and leaves the request without one.
  RgbaImage taken = jpeg->TakeImage();
  EXPECT_EQ(taken.pixels.size(), 16u * 8u * 4u);
  EXPECT_EQ(jpeg->image(), nullptr);
}

TEST_F(WebRequestTest, RedirectsAreFollowedUpToTheLimit) {
  auto hop = WebRequest::Get(server.Url("/hop"));
  WebRequestSettings noRedirects;
  noRedirects.maxRedirects = 0;
  auto refusedHop = WebRequest::Get(server.Url("/hop"), noRedirects);
  auto loop = WebRequest::Get(server.Url("/loop"));
  for (const auto& r : {hop, refusedHop, loop}) ASSERT_TRUE(WaitDone(*r));

  EXPECT_TRUE(hop->ok()) << hop->error();
  EXPECT_EQ(hop->text(), "hello from the feed server");
  EXPECT_EQ(refusedHop->errorKind(), WebError::TooManyRedirects) << refusedHop->error();
  EXPECT_EQ(loop->errorKind(), WebError::TooManyRedirects) << loop->error();
  EXPECT_EQ(server.Hits("/loop"), 6) << "the first request and five redirects";
}

// Everything that can go wrong with an answer, all in flight at once on the one worker.
TEST_F(WebRequestTest, FailedAnswersAreErrorsWithTheirReason) {
  WebRequestSettings quick;
  quick.timeoutSeconds = 0.3f;
  WebRequestSettings image;
  image.decodeImage = true;

  struct Case {
    const char* name;
    std::string url;
    WebRequestSettings settings;
    WebError kind;
    const char* errorPart;
  };
  // A declared length lets a transfer be refused early; without one, the limit has to be applied
  // to the bytes as they arrive. The limit in force is 8 * 1024 * 1024 = 8388608. /page.png
  // answers 200 with HTML, so that failure is one of decoding, not of status.
  const Case cases[] = {
      {"server error", server.Url("/error"), {}, WebError::HttpStatus, "500"},
      {"not found", server.Url("/nothing-here"), {}, WebError::HttpStatus, "404"},
      {"a body slower than the timeout", server.Url("/slow"), quick, WebError::Timeout,
       "Operation timed out"},
      {"a body shorter than declared", server.Url("/truncated"), {}, WebError::Network, ""},
      {"50 MB declared", server.Url("/huge"), {}, WebError::TooLarge, "8388608 bytes"},
      {"50 MB without a declared length",
       server.Url("/huge-undeclared"),
       {},
       WebError::TooLarge,
       "8388608 bytes"},
      {"a redirect loop", server.Url("/loop"), {}, WebError::TooManyRedirects, "redirects"},
      {"a redirect to a local file", server.Url("/to-file"), {}, WebError::Refused, "file"},
      {"an HTML page as an image", server.Url("/page.png"), image, WebError::Decode, "served as text/html"},
      {"a PNG declaring 100000 x 100000", server.Url("/giant.png"), image, WebError::Decode,
       "100000 x 100000"},
  };
  std::vector<std::shared_ptr<WebRequest>> requests;
  // Sends every request before waiting for the first, so a slow or oversized answer must not hold
  // up or spoil the others.
  for (const Case& c : cases) requests.push_back(WebRequest::Get(c.url, c.settings));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const WebRequest& r = *requests[i];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WaitDone(r));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.errorKind(), c.kind) << WebRequest::ErrorName(r.errorKind()) << ": " << r.error();
    EXPECT_FALSE(r.error().empty());
    EXPECT_NE(r.error().find(c.errorPart), std::string::npos) << r.error();
    EXPECT_TRUE(r.bytes().empty()) << "an error keeps no part of the answer";
    EXPECT_EQ(r.image(), nullptr);
  }
}

TEST_F(WebRequestTest, ANetworkFailureIsAnError) {
  std::string url;
  {
    // This server lives just long enough to hand out an address; once the scope ends, nothing of
    // it listens there.
    test::LocalHttpServer gone;
    url = gone.Url("/text");
  }
  auto request = WebRequest::Get(url);
  ASSERT_TRUE(WaitDone(*request));
  EXPECT_EQ(request->errorKind(), WebError::Network) << request->error();
  EXPECT_FALSE(request->error().empty());
}

TEST_F(WebRequestTest, OtherAddressesAndBadSettingsAreRefusedAtOnce) {
  WebRequestSettings noTime;
  noTime.timeoutSeconds = 0.0f;
  WebRequestSettings noBytes;
  noBytes.maxBytes = 0;
  WebRequestSettings endlessRedirects;
  endlessRedirects.maxRedirects = 1000;
  struct Case {
    std::string url;
    WebRequestSettings settings;
    const char* errorPart;
  };
  const std::string path = "/text";
  // The line break in the control character case would add a header line to the request. The last
  // four cases use the live server's address, so a check made too late would show up as a hit on
  // /text.
  const Case cases[] = {
      {"", {}, "empty"},
      {"ftp://127.0.0.1:" + std::to_string(server.port()) + path, {}, "Only http, https and file"},
      {"gopher://127.0.0.1/", {}, "Only http, https and file"},
      {"javascript:alert(1)", {}, "Only http, https and file"},
      {"127.0.0.1:" + std::to_string(server.port()) + path, {}, "Only http, https and file"},
      {"file:relative/path", {}, "Only http, https and file"},
      {server.Url(path) + "\r\nHost: elsewhere", {}, "control characters"},
      {server.Url(path), noTime, "timeoutSeconds"},
      {server.Url(path), noBytes, "maxBytes"},
      {server.Url(path), endlessRedirects, "maxRedirects"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto request = WebRequest::Get(c.url, c.settings);
    // There is no wait before this: a refusal is complete when Get returns.
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->errorKind(), WebError::Refused);
    EXPECT_NE(request->error().find(c.errorPart), std::string::npos) << request->error();
  }
  EXPECT_EQ(server.Hits(path), 0);
}

TEST_F(WebRequestTest, FileAddressesReadLocalFiles) {
  test::TempFolder folder("pc-net");
  const std::string base = folder.Path().string();
  test::WriteBytes(folder.Path() / "race01_7.png", mPng);
  test::WriteBytes(folder.Path() / "with space.txt", "spaced");
  test::WriteBytes(folder.Path() / "page.png", "<html></html>");
  test::WriteBytes(folder.Path() / "big.bin", std::string(2048, 'b'));
  WebRequestSettings small;
  small.maxBytes = 1024;

  // The image cache builds its addresses as "file:///" followed by an absolute path.
  auto cached = WebRequest::GetImage("file:///" + base + "/race01_7.png");
  auto plain = WebRequest::Get("file://" + base + "/with space.txt");
  auto missing = WebRequest::GetImage("file:///" + base + "/missing.png");
  auto notAnImage = WebRequest::GetImage("file://" + base + "/page.png");
  auto tooBig = WebRequest::Get("file://" + base + "/big.bin", small);
  for (const auto& r : {cached, plain, missing, notAnImage, tooBig}) ASSERT_TRUE(WaitDone(*r)) << r->url();

  ASSERT_TRUE(cached->ok()) << cached->error();
  EXPECT_EQ(Text(cached->bytes()), mPng);
  ASSERT_NE(cached->image(), nullptr);
  EXPECT_EQ(cached->image()->height, 4);
  // A file has no HTTP status, so success is ok() together with 0.
  EXPECT_EQ(cached->statusCode(), 0);
  ASSERT_TRUE(plain->ok()) << plain->error();
  EXPECT_EQ(plain->text(), "spaced");
  EXPECT_EQ(missing->errorKind(), WebError::Network) << missing->error();
  EXPECT_EQ(notAnImage->errorKind(), WebError::Decode) << notAnImage->error();
  EXPECT_EQ(tooBig->errorKind(), WebError::TooLarge) << tooBig->error();
}

// Has routines that wait for a request across frames. Fetch keeps its request in a member and
// notes the frames at start and end; -1 means not reached yet.
struct Downloader : Component {
  std::shared_ptr<WebRequest> request;
  long long startFrame = -1;
  long long doneFrame = -1;
  std::string answer;

  // The address is taken by value, so the coroutine owns it and the temporary string passed by the
  // test may end first.
  Routine Fetch(std::string url) {
    startFrame = Time::frameCount();
    request = WebRequest::Get(std::move(url));
    co_await WaitFor(request);
    doneFrame = Time::frameCount();
    answer = request->ok() ? std::string(request->text()) : "error: " + request->error();
  }
  // Holds its request only in the routine, so ending the routine drops it.
  Routine FetchAndForget(std::string url) {
    auto own = WebRequest::Get(std::move(url));
    co_await WaitFor(own);
    answer = "finished";
  }
};

TEST_F(WebRequestTest, ARoutineAwaitsARequestWhileTheFramesGoOn) {
  test::HeadlessRuntime rt;
  Downloader* d = nullptr;
  rt.Load("S", [&](Scene& s) { d = &s.CreateObject("downloader").AddComponent<Downloader>(); });
  d->StartRoutine(d->Fetch(server.Url("/slow-but-finite")));
  // At most 3000 frames with a sleep of 1 ms or more each, so at least 3 s for a body of about 150
  // ms. The sleep keeps the frames from running out before the transfer ends.
  for (int i = 0; i < 3000 && d->doneFrame < 0; ++i) {
    rt.Frames(1);
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_GE(d->doneFrame, 0) << "the routine never resumed";
  EXPECT_EQ(d->answer, "xxxxx");
  EXPECT_GT(d->doneFrame - d->startFrame, 3) << "frames ran while the body trickled in";
}

TEST_F(WebRequestTest, ARequestNobodyWaitsForAnyMoreStopsItsTransfer) {
  test::HeadlessRuntime rt;
  Downloader* d = nullptr;
  SceneObject* object = nullptr;
  rt.Load("S", [&](Scene& s) {
    object = &s.CreateObject("downloader");
    d = &object->AddComponent<Downloader>();
  });
  // The shared client may still count requests from earlier tests; the exact count of 1 below
  // needs it empty first.
  ASSERT_TRUE(WaitIdle(WebClient::Shared()));
  d->StartRoutine(d->FetchAndForget(server.Url("/slow")));
  rt.Frames(2);
  EXPECT_EQ(WebClient::Shared().inFlight(), 1u);
  // Destroying the object ends its routine, which held the caller's only reference to the request.
  // The 5 s allowed below are a tenth of the body's duration, so the wait succeeds only if the
  // transfer is cut off. object and d must not be used after this.
  Destroy(*object);
  rt.Frames(1);
  // The slow body would take 50 s; dropping the request ends the transfer now.
  EXPECT_TRUE(WaitIdle(WebClient::Shared(), 5s));

  auto aborted = WebRequest::Get(server.Url("/slow"));
  aborted->Abort();
  // Abort settles the request before it returns; the client may take a little longer to let go of
  // the transfer, hence the wait below.
  EXPECT_TRUE(aborted->isDone());
  EXPECT_EQ(aborted->errorKind(), WebError::Aborted);
  EXPECT_TRUE(WaitIdle(WebClient::Shared(), 5s));
}

TEST_F(WebRequestTest, AClientThatShutsDownAbortsWhatItHasInFlight) {
  std::shared_ptr<WebRequest> slow, done;
  {
    WebClient client;
    done = client.Send(server.Url("/text"));
    ASSERT_TRUE(WaitDone(*done));
    slow = client.Send(server.Url("/slow"));
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(slow->isDone());
  }
  // The client is gone, but the requests are shared and outlive it; its destructor must have
  // settled the slow one before returning.
  EXPECT_TRUE(slow->isDone());
  EXPECT_EQ(slow->errorKind(), WebError::Aborted) << slow->error();
  EXPECT_TRUE(done->ok()) << "what was answered stays answered";
  EXPECT_EQ(done->text(), "hello from the feed server");
}

}  // namespace
}  // namespace pc
