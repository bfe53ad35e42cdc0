// Any bytes as the files of one plugin and what the page sends: the input is
// cut at "\x01" into a schema, the stored values, the submitted values, an rpl
// file and the engine's status file. A save never crashes; when it succeeds the
// stored file is a JSON object in the written form (which it reads back to),
// and the status always answers both plugins.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/json_read.hpp"
#include "ruvo_launcher_lib/plugins/plugins.hpp"

namespace {

namespace fs = std::filesystem;
namespace plugins = ruvo_launcher_lib::plugins;
using nlohmann::json;

fs::path root;

void remove_root() {
  std::error_code ec;
  fs::remove_all(root, ec);
}

void put(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string_view> pieces(std::string_view text, std::size_t count) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < count) {
    const std::size_t cut = text.find('\x01');
    if (cut == std::string_view::npos) break;
    out.push_back(text.substr(0, cut));
    text.remove_prefix(cut + 1);
  }
  out.push_back(text);
  out.resize(count);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "fuzz-plugins-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  root = pattern;
  std::atexit(remove_root);
  // A save takes its lock file in the data folder: the one of this run's own home.
  ::setenv("HOME", root.c_str(), 1);
  fs::create_directories(root / "plugins" / "tool.data");
  fs::create_directories(root / "data");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto p = pieces(std::string_view(reinterpret_cast<const char*>(data), size), 5);
  const fs::path folder = root / "plugins";
  put(folder / "tool.lua", "");
  put(folder / "tool.data" / "settings.schema.json", p[0]);
  put(folder / "tool.data" / "settings.json", p[1]);
  put(folder / "x.rpl", p[3]);
  put(root / "data" / "plugins-status.json", p[4]);

  const std::optional<json> sent = ruvo_cfg::json_read::parse(p[2]);
  const auto saved = plugins::save_settings_in({folder}, "tool.lua", sent.value_or(json(p[2].size())), std::nullopt);
  if (saved) {
    std::ifstream in(folder / "tool.data" / "settings.json", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<json> back = ruvo_cfg::json_read::parse(text);
    if (!back || !back->is_object() || text.ends_with('\n')) std::abort();
    if (back->dump(2, ' ', false, json::error_handler_t::replace) != text) std::abort();
  } else if (saved.error().text().empty()) {
    std::abort();
  }
  const json status = plugins::status_in(root / "data", {folder});
  if (status["plugins"].size() != 2) std::abort();
  (void)status.dump(-1, ' ', false, json::error_handler_t::replace);
  return 0;
}
