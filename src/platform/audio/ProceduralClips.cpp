/*
 * Synthesizes the game's built-in sounds as mono samples and keeps one shared clip per kind. Each
 * maker fills a buffer with sines and seeded noise, shapes it and scales it to a set peak.
 * One-shots are faded at both ends, while loops are built from whole cycles and wrapped noise so
 * that their end meets their start. Generate makes a new clip on each call; Get, Prepare and Find
 * go through the cache.
 */
#include "platform/audio/ProceduralClips.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

namespace pc {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kRate = ProceduralClips::kSampleRate;

// A small fixed generator per clip, so the clips never touch the game's Random.
class Noise {
 public:
  // A zero state would stay zero through the shifts and xors below, so seed 0 is replaced by 1.
  explicit Noise(uint32_t seed) : mState(seed ? seed : 1u) {}
  // [-1, 1)
  float Next() {
    mState ^= mState << 13;
    mState ^= mState >> 17;
    mState ^= mState << 5;
    // Dividing by 2^31 gives a range two wide and the subtraction centres it: a state of
    // 1073741824 gives -0.5.
    return static_cast<float>(mState) / 2147483648.0f - 1.0f;
  }
  // [0, 1)
  float Unit() { return 0.5f * (Next() + 1.0f); }

 private:
  uint32_t mState;
};

std::vector<float> Buffer(double seconds) {
  // Adding 0.5 rounds to the nearest sample, so a product of 30869.9999 gives 30870 and not 30869.
  // The samples start at zero, which lets makers add into them.
  return std::vector<float>(static_cast<size_t>(seconds * kRate + 0.5));
}

void Normalize(std::vector<float>& s, float peak) {
  float hi = 0.0f;
  for (float v : s) hi = std::max(hi, std::fabs(v));
  // Silence has no peak to scale by, and dividing by it would fail.
  if (hi <= 0.0f) return;
  const float k = peak / hi;
  for (float& v : s) v *= k;
}

// Short fades at both ends of a one-shot, so it starts and stops without a click.
void FadeEnds(std::vector<float>& s, double inSeconds, double outSeconds) {
  // A fade longer than the buffer is cut to its size. The first and last samples are multiplied by
  // 0, and a fade of zero samples skips its loop, so nothing is divided by 0.
  const size_t in = std::min(s.size(), static_cast<size_t>(inSeconds * kRate));
  const size_t out = std::min(s.size(), static_cast<size_t>(outSeconds * kRate));
  for (size_t i = 0; i < in; ++i) s[i] *= static_cast<float>(i) / static_cast<float>(in);
  for (size_t i = 0; i < out; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
}

// One-pole low-pass run around the loop twice, so the filter state at the end
// matches the start and the loop stays seamless. [Units: Hz]
void CircularLowPass(std::vector<float>& s, double cutoff) {
  // The share of the gap to the input closed at each sample. It nears 1 as the cutoff rises,
  // letting more of the high end through.
  const float a = static_cast<float>(1.0 - std::exp(-kTwoPi * cutoff / kRate));
  float y = 0.0f;
  // This pass only warms up the filter state; nothing is written until the second one.
  for (float v : s) y += a * (v - y);
  for (float& v : s) {
    y += a * (v - y);
    v = y;
  }
}

// A four-stroke engine near idle: 40 Hz firing with its harmonics, uneven
// combustion knocks and a soft clip for grit. Every component repeats a whole
// number of times in 0.5 s.
std::vector<float> MakeEngine() {
  constexpr double kLength = 0.5;
  // 40 Hz over 0.5 s is 20 cycles, and the 20 Hz wobble makes 10. Changing the length or the rate
  // must keep both whole, or the loop clicks.
  constexpr double kFiring = 40.0;
  std::vector<float> s = Buffer(kLength);
  Noise noise(0xE1612u);
  double phases[16];
  // Scattered phases keep the harmonics from all peaking at the same moment. The fixed seed gives
  // the same clip on every run.
  for (double& p : phases) p = noise.Unit() * kTwoPi;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0.0;
    for (int k = 1; k <= 14; ++k) {
      // Higher harmonics are weaker and even ones weaker still: k = 2 gets 0.8 / 2^0.9, about
      // 0.43.
      const double amp = (k % 2 == 0 ? 0.8 : 1.0) / std::pow(k, 0.9);
      v += amp * std::sin(kTwoPi * kFiring * k * t + phases[k]);
    }
    // The half-order wobble of a slightly uneven cylinder.
    v *= 1.0 + 0.18 * std::sin(kTwoPi * (kFiring * 0.5) * t);
    s[i] = static_cast<float>(v);
  }
  // Combustion knocks: a short noisy burst at every firing, strength varying by cylinder.
  const int pulses = static_cast<int>(kLength * kFiring);
  // 20 pulses share the buffer, each 25 ms apart. With a 2.5 ms decay a burst has dropped to e^-10
  // before the next one begins.
  const size_t period = s.size() / static_cast<size_t>(pulses);
  std::vector<float> knock(s.size(), 0.0f);
  for (int p = 0; p < pulses; ++p) {
    const float strength = 0.6f + 0.4f * noise.Unit();
    for (size_t j = 0; j < period; ++j) {
      const double t = static_cast<double>(j) / kRate;
      knock[(static_cast<size_t>(p) * period + j) % s.size()] +=
          strength * static_cast<float>(std::exp(-t / 0.0025)) * noise.Next();
    }
  }
  CircularLowPass(knock, 1800.0);
  // tanh bends loud peaks smoothly towards 1 instead of cutting them off. Normalize comes after
  // it, since it would otherwise change how hard the clip is driven.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(std::tanh(0.55 * s[i] + 2.2 * knock[i]));
  Normalize(s, 0.7f);
  return s;
}

// The wail: 650 Hz up to 1200 Hz and back in 4 s. The phase climbs by a
// whole number of cycles over the loop (650 × 4 + 275 × 4 = 3700).
std::vector<float> MakeSiren() {
  constexpr double kLength = 4.0;
  std::vector<float> s = Buffer(kLength);
  double phase = 0.0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // A raised cosine: 650 Hz at 0 s, 925 Hz at 1 s, 1200 Hz at 2 s and back to 650 Hz at 4 s,
    // with no corner at the turns.
    const double f = 650.0 + 550.0 * (0.5 - 0.5 * std::cos(kTwoPi * t / kLength));
    const double v = std::sin(phase) + 0.28 * std::sin(3.0 * phase) + 0.12 * std::sin(5.0 * phase);
    s[i] = static_cast<float>(std::tanh(1.4 * v));
    // The phase is summed step by step because the frequency changes. Computing it as f × t would
    // bend the pitch away from f.
    phase += kTwoPi * f / kRate;
  }
  Normalize(s, 0.8f);
  return s;
}

// Two reedy tones a third apart, as car horns are tuned.
std::vector<float> MakeHorn() {
  std::vector<float> s = Buffer(0.7);
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0.0;
    // The ratio 523 / 415 is about 1.26, a major third. Each tone has 9 harmonics falling as 1 /
    // k, with even ones cut to 0.6, so k = 2 gets 0.3.
    for (double f : {415.0, 523.0})
      for (int k = 1; k <= 9; ++k) v += std::sin(kTwoPi * f * k * t) / k * (k % 2 ? 1.0 : 0.6);
    s[i] = static_cast<float>(std::tanh(1.8 * v));
  }
  // Fading first lets Normalize set the final peak; scaling leaves the zero ends at zero.
  FadeEnds(s, 0.012, 0.08);
  Normalize(s, 0.85f);
  return s;
}

// A crash: a falling low thump, a crunch of filtered noise, ringing body
// panels (inharmonic partials) and a few glass-like tinkles.
std::vector<float> MakeBigHit() {
  std::vector<float> s = Buffer(1.2);
  Noise noise(0xB16u);
  std::vector<float> crunch(s.size());
  for (float& v : crunch) v = noise.Next();
  CircularLowPass(crunch, 2500.0);
  double thumpPhase = 0.0;
  const double ring[] = {212.0, 347.0, 611.0, 1187.0, 1733.0};
  const double ringDecay[] = {0.45, 0.35, 0.25, 0.18, 0.12};
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The thump falls from 110 Hz towards 40 Hz and is near 66 Hz after 0.08 s.
    const double f = 40.0 + 70.0 * std::exp(-t / 0.08);
    thumpPhase += kTwoPi * f / kRate;
    double v = 1.4 * std::sin(thumpPhase) * std::exp(-t / 0.16);
    v += 1.3 * crunch[i] * std::exp(-t / 0.09);
    // The added k shifts each partial by k radians, so they do not all start from zero together.
    for (int k = 0; k < 5; ++k) v += 0.22 * std::sin(kTwoPi * ring[k] * t + k) * std::exp(-t / ringDecay[k]);
    s[i] = static_cast<float>(v);
  }
  // Tinkles start between 0.02 and 0.42 s, at 2500 to 6000 Hz. Each lasts 0.05 s, by when it has
  // decayed to e^-5, so its cut-off end is hardly heard.
  for (int n = 0; n < 14; ++n) {
    const size_t at = static_cast<size_t>((0.02 + 0.4 * noise.Unit()) * kRate);
    const double f = 2500.0 + 3500.0 * noise.Unit();
    for (size_t j = 0; j < static_cast<size_t>(0.05 * kRate) && at + j < s.size(); ++j) {
      const double t = static_cast<double>(j) / kRate;
      s[at + j] += static_cast<float>(0.25 * std::sin(kTwoPi * f * t) * std::exp(-t / 0.01));
    }
  }
  for (float& v : s) v = static_cast<float>(std::tanh(1.2 * v));
  FadeEnds(s, 0.001, 0.1);
  Normalize(s, 0.95f);
  return s;
}

// A bump: short knock with a little ring.
std::vector<float> MakeSmallHit() {
  std::vector<float> s = Buffer(0.35);
  Noise noise(0x5A11u);
  std::vector<float> burst(s.size());
  for (float& v : burst) v = noise.Next();
  CircularLowPass(burst, 3500.0);
  double phase = 0.0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The pitch drops from 200 Hz towards 110 Hz, summed as a phase because it changes with time.
    phase += kTwoPi * (110.0 + 90.0 * std::exp(-t / 0.03)) / kRate;
    double v = std::sin(phase) * std::exp(-t / 0.05);
    v += 0.8 * burst[i] * std::exp(-t / 0.02);
    v += 0.25 * std::sin(kTwoPi * 930.0 * t) * std::exp(-t / 0.07);
    s[i] = static_cast<float>(v);
  }
  FadeEnds(s, 0.001, 0.05);
  Normalize(s, 0.8f);
  return s;
}

// Burning: low rumble of filtered noise with crackling pops that wrap around
// the loop's end.
std::vector<float> MakeFire() {
  constexpr double kLength = 3.0;
  std::vector<float> s = Buffer(kLength);
  Noise noise(0xF12Eu);
  std::vector<float> rumble(s.size());
  for (float& v : rumble) v = noise.Next();
  CircularLowPass(rumble, 180.0);
  // A second filter on top of the first makes the highs fall off more steeply than one pole can.
  CircularLowPass(rumble, 400.0);
  // Filtering takes away much of the level, so the rumble is brought to a known peak before the
  // hiss and pops are added against it.
  Normalize(rumble, 0.5f);
  std::vector<float> hiss(s.size());
  for (float& v : hiss) v = noise.Next();
  CircularLowPass(hiss, 5000.0);
  for (size_t i = 0; i < s.size(); ++i) s[i] = rumble[i] + 0.06f * hiss[i];
  const int pops = 70;
  for (int n = 0; n < pops; ++n) {
    const size_t at = static_cast<size_t>(noise.Unit() * static_cast<float>(s.size()));
    // Multiplying two draws favours weak pops: two middling draws of 0.5 give 0.2 + 0.8 × 0.25 =
    // 0.4, and strong ones are rare.
    const float strength = 0.2f + 0.8f * noise.Unit() * noise.Unit();
    // Decays run from 1 to 5 ms, so even the slowest pop is down to e^-6 when its 30 ms end.
    const double decay = 0.001 + 0.004 * noise.Unit();
    for (size_t j = 0; j < static_cast<size_t>(0.03 * kRate); ++j) {
      const double t = static_cast<double>(j) / kRate;
      s[(at + j) % s.size()] += strength * static_cast<float>(std::exp(-t / decay)) * noise.Next();
    }
  }
  Normalize(s, 0.75f);
  return s;
}

// A 1900 Hz tone with some noise, dying off with a 4 ms decay. After 30 ms it is at e^-7.5, and
// the short fades bring both ends to zero.
std::vector<float> MakeClick() {
  std::vector<float> s = Buffer(0.03);
  Noise noise(0xC1Cu);
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    s[i] = static_cast<float>((std::sin(kTwoPi * 1900.0 * t) + 0.3 * noise.Next()) * std::exp(-t / 0.004));
  }
  FadeEnds(s, 0.0005, 0.005);
  Normalize(s, 0.6f);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  // tolower needs an unsigned char value, as a negative char is undefined there.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::shared_ptr<AudioClip> ProceduralClips::Generate(ProceduralClip kind) {
  std::vector<float> samples;
  switch (kind) {
    case ProceduralClip::Engine:
      samples = MakeEngine();
      break;
    case ProceduralClip::Siren:
      samples = MakeSiren();
      break;
    case ProceduralClip::Horn:
      samples = MakeHorn();
      break;
    case ProceduralClip::BigHit:
      samples = MakeBigHit();
      break;
    case ProceduralClip::SmallHit:
      samples = MakeSmallHit();
      break;
    case ProceduralClip::Fire:
      samples = MakeFire();
      break;
    case ProceduralClip::Click:
      samples = MakeClick();
      break;
  }
  // The makers compute time from this same rate, so pitch and length come out right only if it is
  // the one passed on.
  return AudioClip::FromSamples(Name(kind), std::move(samples), 1, kSampleRate);
}

std::shared_ptr<AudioClip> ProceduralClips::Get(ProceduralClip kind) {
  static std::mutex mutex;
  static std::array<std::shared_ptr<AudioClip>, kAll.size()> made;
  std::lock_guard<std::mutex> lock(mutex);
  // The kind's numeric value is the index, so the values must run from 0 without gaps and stay
  // below the size of kAll.
  auto& slot = made[static_cast<size_t>(kind)];
  // Made under the lock, so two threads asking for the same kind get one clip. A caller wanting
  // another kind waits as well.
  if (!slot) slot = Generate(kind);
  return slot;
}

// Fills the whole cache up front, after which Get only looks up a slot and does not synthesize.
void ProceduralClips::Prepare() {
  for (ProceduralClip kind : kAll) Get(kind);
}

const char* ProceduralClips::Name(ProceduralClip kind) {
  switch (kind) {
    case ProceduralClip::Engine:
      return "Engine";
    case ProceduralClip::Siren:
      return "Siren";
    case ProceduralClip::Horn:
      return "Horn";
    case ProceduralClip::BigHit:
      return "BigHit";
    case ProceduralClip::SmallHit:
      return "SmallHit";
    case ProceduralClip::Fire:
      return "Fire";
    case ProceduralClip::Click:
      return "Click";
  }
  // Reached only by a value outside the named kinds.
  return "?";
}

// Case is ignored, so "bighit" finds BigHit. A match is synthesized on its first use, and an
// unknown name gives nullptr.
std::shared_ptr<AudioClip> ProceduralClips::Find(std::string_view name) {
  for (ProceduralClip kind : kAll)
    if (SameName(name, Name(kind))) return Get(kind);
  return nullptr;
}

}  // namespace pc
