#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pc {

// Where an anchored banner sits on the screen, in the advertising SDK's order (0..6).
enum class AdPosition {
  Top = 0,
  Bottom = 1,
  TopLeft = 2,
  TopRight = 3,
  BottomLeft = 4,
  BottomRight = 5,
  Center = 6,
};

const char* AdPositionName(AdPosition position);

// A banner's size in device-independent pixels. The smart banner is as wide as the
// screen and as tall as the SDK decides for it.
struct AdSize {
  int width = 0;   // [Units: dp]
  int height = 0;  // [Units: dp]
  bool smart = false;

  static AdSize Banner() { return {320, 50}; }
  static AdSize LargeBanner() { return {320, 100}; }
  static AdSize MediumRectangle() { return {300, 250}; }
  static AdSize IABBanner() { return {468, 60}; }
  static AdSize Leaderboard() { return {728, 90}; }
  static AdSize SmartBanner() { return {0, 0, true}; }

  bool operator==(const AdSize&) const = default;
  // "320x50", or "smart".
  std::string Describe() const;
};

// What a request asks the network for. The game sends an empty one: no keywords,
// no targeting.
struct AdRequest {
  std::vector<std::string> keywords;
};

struct AdFailedToLoadEventArgs {
  std::string Message;
};

// What a rewarded video says the player earned. The game ignores both fields.
struct Reward {
  std::string Type;
  double Amount = 0.0;
};

// One event of an advert object, with a list of handlers attached to it. Handlers
// run on the main loop only (AdNetwork::DeliverEvents), in the order they were added.
template <class... Args>
class AdEvent {
 public:
  using Handler = std::function<void(const Args&...)>;

  void Add(Handler handler) {
    if (handler) mHandlers.push_back(std::move(handler));
  }
  AdEvent& operator+=(Handler handler) {
    Add(std::move(handler));
    return *this;
  }
  // A handler may add handlers while it runs; those wait for the next raise.
  void Raise(const Args&... args) const {
    const std::vector<Handler> handlers = mHandlers;
    for (const Handler& h : handlers) h(args...);
  }
  size_t handlerCount() const { return mHandlers.size(); }

 private:
  std::vector<Handler> mHandlers;
};

// Every event the SDK raises, for queueing and for scripts that raise them by name.
enum class AdEventKind { Loaded, FailedToLoad, Opening, Started, Rewarded, Closed, LeavingApplication };

const char* AdEventKindName(AdEventKind kind);
// "loaded", "failed", "opening", "started", "rewarded", "closed", "left" (also the
// names AdEventKindName gives); false for anything else.
bool ParseAdEventKind(std::string_view name, AdEventKind& kind);

// One event on its way to the main loop.
struct AdEventArgs {
  AdEventKind kind = AdEventKind::Loaded;
  std::string message;  // FailedToLoad
  Reward reward;        // Rewarded
  // Which load of the object a Loaded or FailedToLoad answers (AdObject::loadNumber);
  // 0 answers the latest. Answers to an earlier load are dropped.
  unsigned long long load = 0;
};

}  // namespace pc
