#include "ruvo_model/extensions.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "reading.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_cfg/number.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_model/model.hpp"
#include "standard_float.hpp"

namespace ruvo_model {

namespace {

using ruvo_cfg::CfgReader;

bool identifier(std::string_view s) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return !s.empty() && letter(s.front()) &&
         std::all_of(s.begin() + 1, s.end(), [&](char c) { return letter(c) || digit(c); });
}

// The next optional line of a block, trimmed: none at the end, at an empty line
// or at a keyword line, all of which stay unread.
std::optional<std::string_view> optional_line(const CfgReader& r) {
  const auto next = detail::peek_line(r);
  if (!next || detail::is_keyword_line(r, *next)) return std::nullopt;
  const std::string_view t = ruvo_cfg::trim(*next);
  if (t.empty()) return std::nullopt;
  return t;
}

// A number written with a decimal comma or point, in the standard syntax otherwise.
std::optional<double> emitter_number(std::string_view t) {
  std::string pointed(t);
  std::replace(pointed.begin(), pointed.end(), ',', '.');
  return detail::standard_float(pointed);
}

// Truncated toward zero and kept in 1..16 without a cast of an unbounded value.
std::uint32_t lamp_count(double v) {
  if (std::isnan(v) || v < 1.0) return 1;
  if (v >= 16.0) return 16;
  return static_cast<std::uint32_t>(v);
}

std::string bracketed(const std::vector<std::int32_t>& list) { return fmt::format("[{}]", fmt::join(list, ", ")); }

}  // namespace

void Model::read_light_emitter_interior(CfgReader& reader) {
  extensions::InteriorEmitter emitter;
  int numbers = 0;
  for (int line = 0; line < 3; ++line) {
    const auto t = optional_line(reader);
    if (!t) break;
    const auto number = emitter_number(*t);
    if (!number) {
      if (identifier(*t)) {
        emitter.var = std::string(*t);
        detail::take_peeked(reader);
      }
      break;
    }
    // A third number belongs to whatever follows.
    if (numbers == 2) break;
    if (numbers == 0) {
      const float amount = detail::to_f32(*number);
      emitter.amount = std::isnan(amount) || amount < 0 ? 0.0F : amount;
    } else {
      emitter.count = lamp_count(*number);
    }
    ++numbers;
    detail::take_peeked(reader);
  }
  if (MeshDef* mesh = current_mesh()) mesh->interior_emitter = std::move(emitter);
}

void Model::tidy_interior_lamps() {
  const std::size_t n = interior_lights.size();
  static constexpr std::int32_t kDefault[] = {0, 1, 2, 3};
  // Which lamps a mesh already keeps: a stamp per lamp, fresh for each pass over
  // each mesh, so one array serves every mesh without being cleared.
  std::vector<std::size_t> stamp(n, 0);
  std::size_t next_stamp = 0;
  const auto keeps = [&](std::int32_t lamp, std::size_t pass) {
    if (lamp < 0 || static_cast<std::size_t>(lamp) >= n || stamp[static_cast<std::size_t>(lamp)] == pass) return false;
    stamp[static_cast<std::size_t>(lamp)] = pass;
    return true;
  };
  std::size_t changed = 0;
  const MeshDef* first = nullptr;
  std::vector<std::int32_t> first_as_read;
  for (MeshDef& mesh : meshes) {
    auto& lamps = mesh.illumination_interior;
    const std::size_t look = ++next_stamp;
    const bool dropped = std::any_of(lamps.begin(), lamps.end(),
                                     [&](std::int32_t lamp) { return lamp != -1 && !keeps(lamp, look); });
    const bool as_default = std::equal(lamps.begin(), lamps.end(), std::begin(kDefault), std::end(kDefault));
    if (dropped && !as_default && n > 0 && changed++ == 0) {
      first = &mesh;
      first_as_read = lamps;
    }
    const std::size_t keep = ++next_stamp;
    std::size_t kept = 0;
    for (const std::int32_t lamp : lamps) {
      if (keeps(lamp, keep)) lamps[kept++] = lamp;
    }
    lamps.resize(kept);
  }
  if (changed == 0) return;
  ruvo_cfg::log::warn(extensions::kLogTarget,
                      fmt::format("{}: [illumination_interior] of {} mesh(es) names lamps that do not exist or names "
                                  "one twice (first {}: {}, {} [interiorlight]s); those entries are left out",
                                  path.string(), changed, first->file, bracketed(first_as_read), n));
}

namespace extensions {

SpotlightCookie SpotlightCookie::read(CfgReader& reader) {
  SpotlightCookie cookie;
  cookie.values = detail::read_floats<12>(reader);
  cookie.word_1 = reader.word();
  cookie.word_2 = reader.word();
  std::optional<std::string> optional[3];
  for (auto& line : optional) {
    const auto t = optional_line(reader);
    if (!t) break;
    line = std::string(*t);
    detail::take_peeked(reader);
  }
  if (optional[0]) cookie.amount = std::max(0.0F, ruvo_cfg::number::parse_f32(*optional[0]));
  cookie.extra_1 = std::move(optional[1]);
  cookie.extra_2 = std::move(optional[2]);
  return cookie;
}

}  // namespace extensions

}  // namespace ruvo_model
