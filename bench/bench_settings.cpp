// The settings reader and writer on a full settings file, beside a plain copy
// of the same bytes and a split into lines in the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "ruvo_launcher_lib/settings/settings_file.hpp"

namespace {

// What a player's file looks like after some use: every key written, many
// changed from the defaults, and a few lines of keys the launcher does not own.
const std::string& full_file() {
  static const std::string text = [] {
    nlohmann::json s = ruvo_launcher_lib::settings_from_text_on(std::nullopt, false);
    s["graphics"] = "enhanced";
    s["msaa"] = 8;
    s["language"] = "DEU";
    s["resolution"] = "2560x1440";
    s["ui_opacity"] = 0.65;
    s["view_distance"] = "1800";
    s["wheel_range"] = 1080.0;
    s["ctrl_off"] = "Logitech G29 Driving Force Racing Wheel|Xbox Wireless Controller";
    s["pax_entry_doors"] = "first_two";
    s["metar_station"] = "EDDF";
    s["time_speed"] = "2.5";
    std::string old = "discord_app_id=123456789012345678\nmy_plugin_option=42\nexperimental_lod=0.75\n";
    return ruvo_launcher_lib::settings_to_text(s, old);
  }();
  return text;
}

void BM_BaselineCopyBytes(benchmark::State& state) {
  const std::string& text = full_file();
  for (auto _ : state) {
    std::string copy = text;
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_BaselineSplitLines(benchmark::State& state) {
  const std::string& text = full_file();
  for (auto _ : state) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
      lines.emplace_back(text, start, lf - start);
    }
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ReadSettings(benchmark::State& state) {
  const std::string_view text = full_file();
  for (auto _ : state) {
    nlohmann::json s = ruvo_launcher_lib::settings_from_text_on(text, false);
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_WriteSettings(benchmark::State& state) {
  const std::string& old_text = full_file();
  const nlohmann::json settings = ruvo_launcher_lib::settings_from_text_on(old_text, false);
  for (auto _ : state) {
    std::string text = ruvo_launcher_lib::settings_to_text(settings, old_text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * old_text.size()));
}

}  // namespace

BENCHMARK(BM_BaselineCopyBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineSplitLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadSettings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteSettings)->Unit(benchmark::kMicrosecond);
