/*
 * Reads the settings file as well-formed UTF-8 and changes the settings in one locked sequence of
 * read, change, save and read again. An error at any step ends the sequence and is handed to the
 * caller.
 */
#include "ruvo_launcher_lib/settings/settings_store.hpp"

#include <cstdint>

#include <fmt/format.h>
#include <unicode/utf8.h>

#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/settings/settings.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/base/process_lock.hpp"

namespace ruvo_launcher_lib {

namespace {

// Every ill-formed sequence becomes U+FFFD; well-formed text comes back as it is.
std::string lenient_utf8(std::string bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  bool valid = true;
  // The first pass only checks, so well-formed text is returned without building a second string.
  while (i < length && valid) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    valid = c >= 0;
  }
  if (valid) return bytes;
  std::string out;
  out.reserve(bytes.size() + 16);
  for (i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c >= 0) {
      // U8_NEXT has moved `i` past the character, so `start` to `i` covers exactly its bytes.
      out.append(bytes, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    } else {
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}

}  // namespace

std::filesystem::path settings_path() { return data_dir() / "settings.cfg"; }

ruvo_cfg::Result<std::optional<std::string>> read_settings_text() {
  auto text = read_if_present(settings_path());
  if (!text) return ruvo_cfg::fail(text.error().context("the settings could not be read"));
  // The outer test is for a read error, this one for a missing file, which stays an empty optional
  // and is no error.
  if (*text) **text = lenient_utf8(std::move(**text));
  return text;
}

std::mutex& settings_write_lock() {
  static std::mutex lock;
  return lock;
}

ruvo_cfg::Result<nlohmann::json> update_settings(const SettingsChange& change) {
  // Another launcher process (the command-line mode beside the window) changes
  // the same file: without the file lock one of two changes would be lost.
  ProcessLock guard(settings_write_lock(), data_dir() / ".settings.lock");
  // Read after the lock is taken, so the change builds on the latest saved state.
  auto settings = get_settings();
  if (!settings) return settings;
  try {
    // The callback edits a local copy. If it fails or throws, nothing is saved.
    if (auto changed = change(*settings); !changed) return ruvo_cfg::fail(changed.error());
  } catch (const std::exception& e) {
    return ruvo_cfg::fail(fmt::format("the settings could not be changed: {}", e.what()));
  }
  if (auto saved = save_settings(*settings); !saved) return ruvo_cfg::fail(saved.error());
  // Read again while the lock is still held, so the caller gets the settings as loaded after the
  // save and not the edited copy.
  return get_settings();
}

}  // namespace ruvo_launcher_lib
