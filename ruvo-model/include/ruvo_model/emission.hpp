// The project's emissive material settings: light a surface gives off by itself,
// as colour and strength, in nits, as a colour temperature, with a fade and a mask.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ruvo_cfg/reader.hpp"

namespace ruvo_model::emission {

struct Emission {
  std::optional<std::string> tag;         // the optional line of "[matl_emissive]"
  std::optional<std::string> kelvin_tag;  // the word after the temperature, unless "filament"
  std::optional<std::string> texture;
  std::optional<float> nits;    // >= 0
  std::optional<float> kelvin;  // 500 to 40000
  std::array<float, 2> fade{0.0F, 0.0F};
  std::array<float, 3> colour{1.0F, 1.0F, 1.0F};  // each 0 to 1
  float strength = 1.0F;                          // >= 0
  bool filament = false;

  friend bool operator==(const Emission&, const Emission&) = default;
};

// The optional last line of an emission keyword: the next line trimmed, taken
// only when it is neither empty nor a keyword line; otherwise nothing is read.
std::optional<std::string> more(ruvo_cfg::CfgReader& reader);

// The emission keywords' lines applied to `e` (none: read and dropped). Each
// answers false for a name that is no emission keyword, having read nothing.
bool read_keyword(std::string_view name, Emission* e, ruvo_cfg::CfgReader& reader);

// Whether `name` is one of the emission keywords (their lines create the emission).
bool is_keyword(std::string_view name);

}  // namespace ruvo_model::emission
