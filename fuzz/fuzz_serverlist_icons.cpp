// Icons from strangers: any bytes get a verdict without fault, with and
// without a classifier, and only a PNG within 128x128 and 256 KiB that the
// classifier scores low is ever fine.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ruvo_serverlist/moderation.hpp"

namespace {

namespace mod = ruvo_serverlist::moderation;

// Scores by the first pixel's red channel and checks what it is given.
class Checking final : public mod::ImageClassifier {
 public:
  std::optional<float> score(std::span<const std::uint8_t> rgba, std::uint32_t width,
                             std::uint32_t height) const override {
    if (width == 0 || height == 0 || width > mod::kIconSide || height > mod::kIconSide) std::abort();
    if (rgba.size() != static_cast<std::size_t>(width) * height * 4) std::abort();
    return static_cast<float>(rgba[0]) / 255.0F;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view png(reinterpret_cast<const char*>(data), size);
  const auto size_read = mod::png_size(png);
  if (mod::icon_verdict(nullptr, png).kind == mod::Verdict::Kind::fine) std::abort();
  const Checking classifier;
  if (mod::icon_verdict(&classifier, png).kind == mod::Verdict::Kind::fine) {
    if (!size_read || size > mod::kIconBytes || size_read->width > mod::kIconSide ||
        size_read->height > mod::kIconSide) {
      std::abort();
    }
  }
  return 0;
}
