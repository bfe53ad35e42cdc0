// A removal that a kill cannot leave half done. Everything the mod leaves
// behind is first moved aside within the content folder (one rename each)
// into Mods/.removing/<n>, after a journal there has named the mod's record
// and every place; then the registry is saved without the record; only then
// is what was moved aside deleted. A launcher that finds such an area later
// (while it holds the content lock, so its owner is gone) finishes the
// deletion when the registry no longer holds the record, and moves everything
// back when it still does. Internal to the launcher core.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"
#include "ruvo_launcher_lib/install/mods.hpp"

namespace ruvo_launcher_lib::mods::removal {

namespace fs = std::filesystem;

struct Move {
  std::string rel;        // content-relative place of what goes
  bool optional = false;  // a folder only the mod's maps used: a failed move is only logged
};

class Aside {
 public:
  // Makes a fresh area and writes its journal; nothing has moved yet.
  static ruvo_cfg::Result<Aside> begin(const fs::path& content, const Mod& mod, std::vector<Move> moves);

  // Moves each place aside in order, passing over a place where nothing is.
  // A required move that fails moves back what went before, removes the area
  // and answers "deleting {path}: {e}".
  ruvo_cfg::Result<void> move(const fs::path& content, const std::string& mod_name);

  // Moves back what was moved aside (a place taken meanwhile keeps what is
  // there, and what could not go back stays in the area), then removes the
  // area when it is empty of moved things.
  void undo(const fs::path& content) const;

  // Deletes what was moved aside, then the journal and the area; what cannot
  // be deleted is logged and left for the next settling.
  void finish() const;

 private:
  Aside(fs::path area, std::vector<Move> moves) : area_(std::move(area)), moves_(std::move(moves)) {}
  friend std::vector<std::string> settle(const fs::path& content);

  fs::path area_;
  std::vector<Move> moves_;
};

// Tells the tests' hook, when one is set, that a removal reached `step`.
void reached(std::string_view step);

// Settles every area a killed removal left, as described above; one line per
// area for the log. Only while the content lock is held.
std::vector<std::string> settle(const fs::path& content);

}  // namespace ruvo_launcher_lib::mods::removal
