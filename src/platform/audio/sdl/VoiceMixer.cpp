/*
 * Mixes clips of differing rates and channel counts into one stereo buffer. Apply matches the
 * game's voices by id to those in `mVoices` and sets where their gains should go; Render then
 * moves each voice through its clip, ramps its gains, adds it to the output and drops voices that
 * are done. A voice missing from the newest mix is only faded by Apply, and its removal waits for
 * Render.
 */
#include "platform/audio/sdl/VoiceMixer.h"

#include <algorithm>
#include <cmath>

namespace pc {

namespace {

void Gains(const AudioVoice& v, const AudioMix& mix, float& left, float& right) {
  float gain = std::max(v.volume, 0.0f) * std::clamp(mix.masterVolume, 0.0f, 1.0f);
  float pan = 0.0f;  // -1 left .. 1 right
  const float blend = std::clamp(v.spatialBlend, 0.0f, 1.0f);
  if (blend > 0.0f) {
    const Vector3 offset = v.position - mix.listenerPosition;
    const float distance = offset.magnitude();
    const float attenuation =
        distance > VoiceMixer::kFullVolumeDistance ? VoiceMixer::kFullVolumeDistance / distance : 1.0f;
    // Blend weighs the distance effect: at 12 m attenuation is 0.5, so blend 1 halves the gain and
    // blend 0.5 leaves 0.75 of it.
    gain *= 1.0f + (attenuation - 1.0f) * blend;
    // Almost on top of the listener there is no usable direction, and the division below could be
    // by zero; such a voice stays centred.
    if (distance > 0.01f) {
      const Vector3 ears = mix.listenerRotation * Vector3::right();
      // The dot product is 1 straight to the right and 0 ahead or behind. The factor 0.8 keeps
      // some sound in the far ear.
      pan = std::clamp(Vector3::Dot(ears, offset / distance), -1.0f, 1.0f) * 0.8f * blend;
    }
  }
  // Equal power across the stereo field.
  const float angle = (pan + 1.0f) * 0.25f * 3.14159265f;
  // The root of two brings a centred voice back to full gain: cos(45°) * 1.414 = 1. At pan 0.8
  // left gets about 0.22 and right about 1.40.
  left = gain * std::cos(angle) * 1.41421356f;
  right = gain * std::sin(angle) * 1.41421356f;
}

}  // namespace

VoiceMixer::VoiceMixer(int deviceRate)
    : mRate(std::clamp(deviceRate, 8000, 192000)), mFadeInFrames(mRate / 500), mFadeOutFrames(mRate / 100) {}

void VoiceMixer::SetTarget(Voice& v, float left, float right) {
  // An unchanged target must not restart the ramp, or frequent mixes would keep stretching a fade.
  if (left == v.targetLeft && right == v.targetRight) return;
  v.targetLeft = left;
  v.targetRight = right;
  const bool louder = left + right > v.gainLeft + v.gainRight;
  v.rampFrames = std::max(1, louder ? mFadeInFrames : mFadeOutFrames);
  // Steps start from the gain reached so far, so a target that changes in mid-ramp causes no jump.
  v.stepLeft = (left - v.gainLeft) / static_cast<float>(v.rampFrames);
  v.stepRight = (right - v.gainRight) / static_cast<float>(v.rampFrames);
}

void VoiceMixer::Apply(const AudioMix& mix) {
  for (Voice& v : mVoices) v.listed = false;
  for (const AudioVoice& in : mix.voices) {
    if (!in.clip || !in.clip->hasSamples() || in.clip->frameCount() <= 0) continue;
    auto it = std::find_if(mVoices.begin(), mVoices.end(), [&](const Voice& v) { return v.id == in.id; });
    const double wanted = in.time * in.clip->sampleRate();
    if (it == mVoices.end()) {
      Voice v;
      v.id = in.id;
      v.clip = in.clip;
      v.position = wanted;
      mVoices.push_back(std::move(v));
      // push_back may move the vector's storage, so the iterator is taken anew.
      it = std::prev(mVoices.end());
    } else if (!it->ended && std::fabs(it->position - wanted) > kResyncSeconds * in.clip->sampleRate()) {
      // Moved by the game (a new time), or a loop counted differently: follow the game.
      const double frames = static_cast<double>(in.clip->frameCount());
      // Distance around the loop: in a clip of 44100 frames, position 10 and wanted 44090 give 20
      // frames, not 44080, and the voice is left alone.
      const double drift = std::fabs(std::fmod(it->position - wanted + frames * 2.0, frames));
      if (!in.loop || std::min(drift, frames - drift) > kResyncSeconds * in.clip->sampleRate())
        it->position = in.loop ? std::fmod(wanted, frames) : wanted;
    }
    it->listed = true;
    // A negative pitch plays forwards at the same speed, so Render never steps backwards.
    it->pitch = std::fabs(in.pitch);
    it->loop = in.loop;
    float left = 0.0f, right = 0.0f;
    Gains(in, mix, left, right);
    SetTarget(*it, left, right);
  }
  for (Voice& v : mVoices)
    if (!v.listed) SetTarget(v, 0.0f, 0.0f);
}

void VoiceMixer::Render(float* out, int frames) {
  std::fill(out, out + static_cast<size_t>(frames) * 2u, 0.0f);
  for (Voice& v : mVoices) {
    if (v.ended) continue;
    const AudioClip& clip = *v.clip;
    const float* data = clip.samples().data();
    const int channels = clip.channels();
    const long long count = clip.frameCount();
    // Clip frames per device frame: a 22050 Hz clip at pitch 2 on a 44100 Hz device steps by 1.
    const double step = static_cast<double>(clip.sampleRate()) / mRate * v.pitch;
    for (int i = 0; i < frames; ++i) {
      if (v.position >= static_cast<double>(count)) {
        if (v.loop && count > 0) {
          // Keeps the part past the end, so 44100.5 becomes 0.5 and the loop holds its timing.
          v.position = std::fmod(v.position, static_cast<double>(count));
        } else {
          v.ended = true;
          break;
        }
      }
      const long long i0 = static_cast<long long>(v.position);
      // The last frame blends into the first in a loop, and into itself in a one-shot, so no read
      // goes past the clip.
      const long long i1 = i0 + 1 < count ? i0 + 1 : (v.loop ? 0 : i0);
      const float frac = static_cast<float>(v.position - static_cast<double>(i0));
      float left, right;
      if (channels == 1) {
        left = right = data[i0] + (data[i1] - data[i0]) * frac;
      } else {
        const float* a = data + i0 * channels;
        const float* b = data + i1 * channels;
        left = a[0] + (b[0] - a[0]) * frac;
        right = a[1] + (b[1] - a[1]) * frac;
      }
      if (v.rampFrames > 0) {
        // The last step lands exactly on the target; rounding left over from the steps could keep
        // a faded voice from counting as silent below.
        if (--v.rampFrames == 0) {
          v.gainLeft = v.targetLeft;
          v.gainRight = v.targetRight;
        } else {
          v.gainLeft += v.stepLeft;
          v.gainRight += v.stepRight;
        }
      }
      out[2 * i] += left * v.gainLeft;
      out[2 * i + 1] += right * v.gainRight;
      v.position += step;
    }
  }
  // Drop what has faded out or run out; keep ended voices the game still lists,
  // so a finished one-shot does not start again.
  mVoices.erase(std::remove_if(mVoices.begin(), mVoices.end(),
                               [](const Voice& v) {
                                 const bool silent =
                                     v.rampFrames == 0 && v.gainLeft <= 0.0f && v.gainRight <= 0.0f;
                                 return !v.listed && (silent || v.ended);
                               }),
                mVoices.end());
  // Many loud voices at once: turn the mix down rather than clip it.
  float peak = 0.0f;
  for (int i = 0; i < frames * 2; ++i) peak = std::max(peak, std::fabs(out[i]));
  // A buffer of 1024 frames at 48 kHz gives back 1024 / 24000, about 0.04 of full gain.
  const float release = static_cast<float>(frames) / (0.5f * static_cast<float>(mRate));
  // A peak of 2 cuts the gain to 0.5 for this very buffer; recovery is limited to `release` per
  // buffer.
  mLimiter = std::min({1.0f, mLimiter + release, peak > 1.0f ? 1.0f / peak : 1.0f});
  for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i] * mLimiter, -1.0f, 1.0f);
}

}  // namespace pc
