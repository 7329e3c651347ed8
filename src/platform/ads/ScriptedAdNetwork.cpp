/*
 * Turns a line of script into a queued advert event. RaiseByName splits off the kind and the event
 * name, Raise finds the target through Latest and builds the arguments, and Post queues them. A
 * step that fails to parse, or finds no advert of its kind, queues nothing and comes back as an
 * error text.
 */
#include "platform/ads/ScriptedAdNetwork.h"

namespace pc {

std::shared_ptr<AdObject> ScriptedAdNetwork::Latest(AdObject::Kind kind) {
  switch (kind) {
    case AdObject::Kind::Banner: {
      auto banners = Banners();
      return banners.empty() ? nullptr : banners.back();
    }
    case AdObject::Kind::Interstitial: {
      auto ads = Interstitials();
      return ads.empty() ? nullptr : ads.back();
    }
    case AdObject::Kind::RewardedVideo: {
      RewardBasedVideoAd& video = RewardBasedVideo();
      // The shared video lives as long as the network; hand out a handle that
      // does not own it.
      return std::shared_ptr<AdObject>(shared_from_this(), &video);
    }
  }
  return nullptr;
}

bool ScriptedAdNetwork::Raise(AdObject::Kind kind, AdEventKind event, std::string message) {
  std::shared_ptr<AdObject> target = Latest(kind);
  if (!target) return false;
  AdEventArgs args;
  args.kind = event;
  args.message = std::move(message);
  // Other events keep the default reward of AdEventArgs.
  if (event == AdEventKind::Rewarded) args.reward = Reward{"coins", 1.0};
  Post(target, std::move(args));
  return true;
}

std::string ScriptedAdNetwork::RaiseByName(std::string_view step) {
  auto word = [&step]() {
    while (!step.empty() && step.front() == ' ') step.remove_prefix(1);
    size_t end = step.find(' ');
    std::string_view w = step.substr(0, end);
    // The last word has no space after it, and npos + 1 would wrap to 0 and hand out the same word
    // again, hence the empty view.
    step = end == std::string_view::npos ? std::string_view{} : step.substr(end + 1);
    return w;
  };
  // Each call of word() shortens `step`, so the order matters: "banner failed No fill" gives
  // "banner", then "failed", and leaves "No fill" as the message.
  const std::string_view what = word();
  const std::string_view eventName = word();
  AdObject::Kind kind;
  if (what == "banner") {
    kind = AdObject::Kind::Banner;
  } else if (what == "interstitial") {
    kind = AdObject::Kind::Interstitial;
  } else if (what == "video") {
    kind = AdObject::Kind::RewardedVideo;
  } else {
    return "an advert event starts with banner, interstitial or video, not '" + std::string(what) + "'";
  }
  AdEventKind event;
  if (!ParseAdEventKind(eventName, event))
    return "there is no advert event '" + std::string(eventName) +
           "' (loaded, failed, opening, started, rewarded, closed, left)";
  if ((event == AdEventKind::Started || event == AdEventKind::Rewarded) &&
      kind != AdObject::Kind::RewardedVideo)
    return "only a video is " + std::string(eventName);
  if (!Raise(kind, event, std::string(step))) return "the game holds no " + std::string(what) + " yet";
  return {};
}

void ScriptedAdNetwork::OnShow(AdObject& object) {
  (void)object;
  ++mShows;
}

}  // namespace pc
