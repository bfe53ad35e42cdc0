// The weather listing: the ".rwt" files directly in the "Weather" folders of
// the content roots as `WeatherInfo` records, a name hidden by an earlier root
// listed once. Each record stays in the content index while the file and its
// description files are unchanged. Runs on the caller's thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/catalog/catalog_records.hpp"

namespace ruvo_launcher_lib {

// The records in path order; the error of `root` without a usable game folder.
ruvo_cfg::Result<std::vector<WeatherInfo>> list_weather();

// One weather file as a record; none when it cannot be read (not logged).
// `content` decides `installed`; the first form asks `content_dir`.
std::optional<WeatherInfo> read_weather(const std::filesystem::path& path, std::string_view language);
std::optional<WeatherInfo> read_weather(const std::filesystem::path& path, std::string_view language,
                                        const std::optional<std::filesystem::path>& content);

// The precipitation text of a weather file's values: "rain N%", "snow N%" or
// "dry".
std::string precip_text(const std::vector<float>& precip);

}  // namespace ruvo_launcher_lib
