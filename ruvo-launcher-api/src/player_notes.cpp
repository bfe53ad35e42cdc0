/*
 * Stores the player's notes, last launcher choice and favourites as separate files in the data
 * folder. Notes are one JSON object from normalised key to text, and a save reads it, changes one
 * member and writes it all back. Favourites use the same normalisation, so both name a thing
 * alike.
 */
#include "ruvo_launcher_api/player_notes.hpp"

#include <mutex>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "ruvo_cfg/json_read.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_lib/base/atomic_file.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"

namespace ruvo_launcher_api {

namespace {

using nlohmann::json;
namespace lib = ruvo_launcher_lib;

// One read-change-write of notes.json at a time, so no save loses another's note.
std::mutex notes_writing;

// Backslashes to slashes, then the full Unicode lower case.
std::string note_key(std::string_view text) {
  std::string slashed(text);
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  std::string out;
  // The root locale keeps the result independent of the system language; under Turkish rules "I"
  // would become a dotless letter and stored keys would no longer match. "Maps\Town\A.BUS" gives
  // "maps/town/a.bus".
  icu::UnicodeString::fromUTF8(icu::StringPiece(slashed.data(), static_cast<std::int32_t>(slashed.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

bool only_white_space(std::string_view text) { return ruvo_cfg::trim(text).empty(); }

// The indented form: two blanks a level, keys in byte order, no final line break.
Answer<void> write_json(const std::filesystem::path& file, const json& value) {
  std::string text;
  // dump throws on text that is not valid UTF-8. That happens before the file is touched, so the
  // old contents stay.
  try {
    text = value.dump(2);
  } catch (const std::exception& e) {
    return tl::unexpected(std::string(e.what()));
  }
  if (auto written = lib::write_replacing(file, text); !written) return tl::unexpected(err(written.error()));
  return {};
}

// A missing file, a failed read, text that does not parse and JSON that is no object all count as
// having no notes.
json read_notes() {
  auto text = lib::read_if_present(notes_path());
  if (!text || !*text) return json::object();
  auto parsed = ruvo_cfg::json_read::parse(**text);
  return parsed && parsed->is_object() ? std::move(*parsed) : json::object();
}

}  // namespace

std::filesystem::path notes_path() { return lib::data_dir() / "notes.json"; }

Answer<json> notes_get() { return read_notes(); }

Answer<json> notes_save(const std::string& key, const std::string& text) {
  // Must be held from the read to the end of the write; locking only the write would let two saves
  // start from the same old notes.
  std::lock_guard hold(notes_writing);
  json notes = read_notes();
  const std::string normalised = note_key(key);
  // Saving blank text is how a note is deleted. Erasing a key that is not there does nothing, and
  // the file is still written.
  if (only_white_space(text)) {
    notes.erase(normalised);
  } else {
    notes[normalised] = text;
  }
  if (auto written = write_json(notes_path(), notes); !written) return tl::unexpected(std::move(written.error()));
  return json(true);
}

Answer<json> choice_save(const json& choice) {
  if (auto written = write_json(lib::data_dir() / "launcher-duty.json", choice); !written) {
    return tl::unexpected(std::move(written.error()));
  }
  return json(true);
}

Answer<json> favourites_save(const std::vector<std::string>& list) {
  std::string text;
  // One normalised entry a line, the last one also ended by a line feed; an empty list writes an
  // empty file.
  for (const std::string& entry : list) text += note_key(entry) + '\n';
  if (auto written = lib::write_replacing(lib::data_dir() / "favourite-buses.txt", text); !written) {
    return tl::unexpected(err(written.error()));
  }
  return json(true);
}

}  // namespace ruvo_launcher_api
