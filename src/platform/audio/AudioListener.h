#pragma once

#include "platform/core/Component.h"

namespace pc {

// The ears of the scene (on the main camera) and the master volume of the game.
// The master volume scales every sound after each source's own volume; the game
// sets it to 0 to mute (pause, quit dialog, sound switched off) and to 1 to hear.
class AudioListener : public Component {
 public:
  // [Limit: 0..1] 1 until set; installing an AudioSystem sets it back to 1.
  static float volume();
  // Clamped to 0..1; NaN reads as 0.
  static void SetVolume(float volume);

  // The listener enabled last that is still enabled, or nullptr.
  static AudioListener* active();

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace pc
