// Draws the house adverts of the local advert network into PNGs:
//   adart [--out assets/ads]
// Every title in every format (HouseAdArt), so the shipped pictures and the ones
// the network draws when a file is missing are the same.
#include <spng.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "platform/ads/HouseAdArt.h"

namespace {

// Writes the image (rows bottom-up, as RgbaImage keeps them) as an RGBA PNG.
std::string WritePng(const std::filesystem::path& path, const pc::RgbaImage& image) {
  std::vector<uint8_t> topDown(image.pixels.size());
  const size_t row = static_cast<size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y)
    std::copy_n(&image.pixels[static_cast<size_t>(image.height - 1 - y) * row], row,
                &topDown[static_cast<size_t>(y) * row]);
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!ctx) return "out of memory";
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(image.width);
  ihdr.height = static_cast<uint32_t>(image.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx.get(), &ihdr);
  if (int err =
          spng_encode_image(ctx.get(), topDown.data(), topDown.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
    return spng_strerror(err);
  size_t size = 0;
  int err = 0;
  void* png = spng_get_png_buffer(ctx.get(), &size, &err);
  if (!png) return spng_strerror(err);
  std::unique_ptr<void, void (*)(void*)> owned(png, std::free);
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) return "cannot write " + path.string();
  const bool written = std::fwrite(png, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return "cannot write " + path.string();
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path out = "assets/ads";
  CLI::App cli{"Draws the house adverts of the local advert network into PNGs."};
  cli.add_option("--out", out, "Folder for the pictures");
  CLI11_PARSE(cli, argc, argv);
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  int failures = 0;
  for (int title = 0; title < pc::HouseAdArt::kTitles; ++title)
    for (pc::HouseAdFormat format :
         {pc::HouseAdFormat::Banner, pc::HouseAdFormat::Rectangle, pc::HouseAdFormat::FullScreen}) {
      const std::filesystem::path path = out / pc::HouseAdArt::FileName(title, format);
      if (std::string error = WritePng(path, pc::HouseAdArt::Draw(title, format)); !error.empty()) {
        std::cerr << path.string() << ": " << error << "\n";
        ++failures;
      } else {
        std::cout << "wrote " << path.string() << "\n";
      }
    }
  return failures == 0 ? 0 : 1;
}
