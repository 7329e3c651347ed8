#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ads/AdNetwork.h"

namespace pc {

// An advert network for tests and scripted runs: it answers nothing by itself.
// Loads stay pending and nothing shows until a test step raises the events it
// wants, for the latest advert of a kind. Events go through the same queue as a
// real network's, so they reach the game on the next DeliverEvents().
class ScriptedAdNetwork : public AdNetwork {
 public:
  ScriptedAdNetwork() = default;

  // The latest banner or interstitial the game created (held or not: null once
  // the game let go of it), or the rewarded video. Main thread.
  std::shared_ptr<AdObject> Latest(AdObject::Kind kind);

  // Main thread: queues `event` for the latest advert of `kind`; false when there
  // is none.
  bool Raise(AdObject::Kind kind, AdEventKind event, std::string message = {});
  // A step in words: "<banner|interstitial|video> <loaded|failed|opening|started|
  // rewarded|closed|left> [message]", e.g. "video rewarded" or "banner failed No
  // fill". Returns an error line, empty when the event was queued.
  std::string RaiseByName(std::string_view step);

  // How many full-screen adverts the game asked to show (loaded ones only).
  int showCount() const { return mShows; }

 protected:
  void OnShow(AdObject& object) override;

 private:
  int mShows = 0;
};

}  // namespace pc
