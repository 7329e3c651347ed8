#pragma once

#include <filesystem>
#include <memory>

#include "content/Settings.h"

namespace pc {

class AdManager;
class AdNetwork;

// The build's advert ids, test ids and test mode onto a scene's advert manager,
// as the scene builders author it.
void ConfigureAdManager(AdManager& manager, const Settings& settings = Settings::Current());

// The house adverts of the local network: $PC_ASSET_DIR/ads when that variable
// is set, else assets/ads of the source tree this game was built from.
std::filesystem::path HouseAdFolder();

// The advert network the settings choose (see Settings::adNetwork); `windowed`
// is whether the game runs in a window. A value out of range is logged and its
// default used.
std::shared_ptr<AdNetwork> MakeAdNetwork(bool windowed, const Settings& settings = Settings::Current());

}  // namespace pc
