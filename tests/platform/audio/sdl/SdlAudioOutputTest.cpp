#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/audio/ProceduralClips.h"
#include "platform/audio/sdl/SdlAudioOutput.h"

namespace pc {
namespace {

// SDL's file-writing driver stands in for a sound card: what the device would
// play lands in a file, as 32-bit float stereo.
TEST(SdlAudioOutput, TheSirenSubmittedOnTheMainThreadIsMixedOnTheDeviceThread) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "pc_sdl_audio_test.raw";
  std::filesystem::remove(file);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  {
    SdlAudioSettings settings;
    settings.sampleRate = 48000;
    settings.bufferFrames = 512;
    SdlAudioOutputResult out = SdlAudioOutput::Open(settings);
    if (!out) GTEST_SKIP() << "SDL cannot write sound to a file here: " << out.error;
    EXPECT_NE(out.output->Describe().find("disk"), std::string::npos);
    AudioMix mix;
    AudioVoice siren;
    siren.id = 1;
    siren.clip = ProceduralClips::Get(ProceduralClip::Siren);
    siren.loop = true;
    mix.voices.push_back(siren);
    out.output->Submit(mix);
    // The driver runs in real time: a quarter of a second of sound.
    const long long from = out.output->framesRendered();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (out.output->framesRendered() < from + 48000 / 4 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(out.output->framesRendered(), from + 48000 / 4);
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  // The last tenth of a second, well after the siren was handed over.
  const size_t count = 2 * 4800;
  ASSERT_GE(bytes.size(), count * sizeof(float));
  const float* samples = reinterpret_cast<const float*>(bytes.data() + bytes.size()) - count;
  double energy = 0.0;
  float peak = 0.0f;
  for (size_t i = 0; i < count; ++i) {
    energy += samples[i] * samples[i];
    peak = std::max(peak, std::fabs(samples[i]));
  }
  EXPECT_GT(std::sqrt(energy / static_cast<double>(count)), 0.05) << "the siren was heard";
  EXPECT_LE(peak, 1.0f);
  std::filesystem::remove(file);
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
}

}  // namespace
}  // namespace pc
