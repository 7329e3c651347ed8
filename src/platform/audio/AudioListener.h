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

  // A layer above the master volume: while silenced nothing is heard, whatever the
  // master volume says, and the master volume keeps its value (the sound switch
  // still reads and writes it). Full-screen adverts silence the game while they
  // show. Installing an AudioSystem lifts it.
  static bool silenced();
  static void SetSilenced(bool silenced);
  // What the mixer applies: the master volume, or 0 while silenced. [Limit: 0..1]
  static float audibleVolume();

  // The listener enabled last that is still enabled, or nullptr.
  static AudioListener* active();

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace pc
