#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "platform/audio/AudioClip.h"

namespace pc {

// The game's sounds, made from numbers instead of recordings: mono, 44.1 kHz,
// the same samples on every run. Loops (engine, siren, fire) end where they
// begin, so they repeat without a click.
enum class ProceduralClip {
  Engine,    // loop; an engine near idle at pitch 1, revving up as the source's pitch rises
  Siren,     // loop; a police wail rising and falling over 4 s
  Horn,      // a two-tone car horn, 0.7 s
  BigHit,    // a heavy crash: thump, crunch and ringing metal, 1.2 s
  SmallHit,  // a knock of a light bump, 0.35 s
  Fire,      // loop; rumble with crackles, 3 s
  Click,     // a button click, 30 ms
};

class ProceduralClips {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr std::array<ProceduralClip, 7> kAll = {
      ProceduralClip::Engine,   ProceduralClip::Siren, ProceduralClip::Horn, ProceduralClip::BigHit,
      ProceduralClip::SmallHit, ProceduralClip::Fire,  ProceduralClip::Click};

  // Shared copy, made on first use (any thread) and kept for the program's life.
  static std::shared_ptr<AudioClip> Get(ProceduralClip kind);
  // Makes every clip now, so the first crash does not stall a frame.
  static void Prepare();
  // A fresh clip with the same samples as every other of its kind.
  static std::shared_ptr<AudioClip> Generate(ProceduralClip kind);

  // "Engine", "Siren", "Horn", "BigHit", "SmallHit", "Fire", "Click": the clip's name.
  static const char* Name(ProceduralClip kind);
  // The shared clip of that name (any letter case); null for another name.
  static std::shared_ptr<AudioClip> Find(std::string_view name);
};

}  // namespace pc
