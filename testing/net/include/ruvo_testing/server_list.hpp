// The public server list's side for tests and benchmarks: servers as the
// endpoint lists them, PNG icons of any size and colour, and a classifier
// stand-in that scores what it is told to.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ruvo_serverlist/moderation.hpp"

namespace ruvo_testing::net {

// A PNG file of one colour (RGBA), as a real encoder writes it.
std::string png_icon(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba = {20, 40, 60, 255});

// The first bytes of a PNG announcing a size, and nothing readable after.
std::string png_header(std::uint32_t width, std::uint32_t height);

// Server number n as the endpoint lists it: id "srv-n", an https address,
// a name, a message, a map, counts, a version and `has_icon`.
nlohmann::json listed_server(int n, bool has_icon = false);

// Scores every picture with the score it holds (none: cannot tell), and
// keeps the size and first pixel of the last picture it saw.
class StandInClassifier final : public ruvo_serverlist::moderation::ImageClassifier {
 public:
  explicit StandInClassifier(std::optional<float> score) : score_(score) {}
  std::optional<float> score(std::span<const std::uint8_t> rgba, std::uint32_t width,
                             std::uint32_t height) const override;

  struct Seen {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t bytes = 0;
    std::array<std::uint8_t, 4> first{};
  };
  [[nodiscard]] Seen last() const;
  [[nodiscard]] int calls() const { return calls_; }

 private:
  std::optional<float> score_;
  mutable std::mutex lock_;
  mutable Seen last_;
  mutable std::atomic<int> calls_{0};
};

}  // namespace ruvo_testing::net
