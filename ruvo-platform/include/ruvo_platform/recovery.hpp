// The recovery guard: versions that failed on this computer, versions the
// project has withdrawn, and the self-test that starts a freshly unpacked
// launcher once before it replaces the running one. Every part of the guard
// but the self-test is best-effort: its own failures never stop an update.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "ruvo_cfg/error.hpp"

namespace ruvo_platform::recovery {

// The data folder's "guard", made with its parents on every call (failures
// ignored); none before the core has named a data folder.
std::optional<std::filesystem::path> guard_dir();

// The local list of broken versions, "bad-versions" in the guard folder.
std::optional<std::filesystem::path> bad_file();

// A version text as the guard keeps it: trimmed, every leading "v"/"V" removed.
std::string plain_version(std::string_view version);

// The local list in file order; a missing or unreadable file is an empty list.
std::vector<std::string> bad_versions();

// Whether the version is on the local list (the remote list is not asked).
bool is_bad(std::string_view version);

// Adds the version to the local list, keeping the newest 20; an empty version
// or one already there adds nothing, and a failed write is ignored.
void mark_bad(std::string_view version);

// Replaces the file whole: the bytes go to the path with its extension replaced
// by "tmp{pid}", are flushed to the disk, and that file is renamed over the path.
ruvo_cfg::Result<void> write_atomic(const std::filesystem::path& path, std::string_view bytes);

// The remote list's text from RUVO_HEALTH_URL or the endpoint table's address
// (a "file://" address names a local file); none on any failure.
std::optional<std::string> health();

// The versions of a remote list's text: the JSON object's "bad" array of texts,
// each made plain, empty ones and other items left out; anything else, none.
std::vector<std::string> broken_in(std::string_view text);

// The versions the project lists as broken, fetched afresh on every call.
std::vector<std::string> listed_broken();

// The program to test in a staging folder: "kelvara" there, else
// "Contents/MacOS/kelvara" of its first "*.app" entry; none otherwise.
std::optional<std::filesystem::path> staged_program(const std::filesystem::path& staging);

// Why a new version failed its self-test; told apart from every other failure.
struct SelfTestFailed {
  std::string reason;
  // "the new version does not start on this computer (...)"
  [[nodiscard]] std::string text() const;
};

// Starts the program once with the single argument "--self-test" in its own
// folder, its output going to an answer file, and waits up to `limit` for it
// to end with success having printed "self-test ok".
tl::expected<void, SelfTestFailed> self_test(const std::filesystem::path& program, std::chrono::milliseconds limit);

}  // namespace ruvo_platform::recovery
