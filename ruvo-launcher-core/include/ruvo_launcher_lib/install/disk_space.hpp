// Disk space and sizes for the installer: the staging folder of a job, the
// free space of a disk, the running check that stops an unpacking when the
// disk is nearly full, short size texts, and the size of a file tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "ruvo_cfg/error.hpp"

namespace ruvo_launcher_lib::install {

// Below this much free space an unpacking stops (1 GiB).
inline constexpr std::uint64_t kRunningFloor = 1073741824ULL;

// What an install of `bytes` keeps free beside them: a twentieth of them, but
// never less than the running floor, so that a mod which passes the first
// check is not stopped half-way by the running one.
std::uint64_t kept_free(std::uint64_t bytes);

// `bytes` and what is kept free beside them, stopping at 2^64 - 1.
std::uint64_t needed_for(std::uint64_t bytes);

// content/.install-staging/<process id>-<job id>.
std::filesystem::path staging_dir(const std::filesystem::path& content, std::uint64_t job_id);

// Makes a folder inside the staging area with the folders above it. An install
// that ends in another launcher removes the staging area once it is empty,
// which can fall between making the area and making the folder in it: the
// folders are then made again.
std::error_code make_staging(const std::filesystem::path& folder);

// The bytes available to the user on the disk that holds the path, measured at
// the nearest existing folder on the way up; none when no part of the path
// exists or the disk cannot be measured.
std::optional<std::uint64_t> free_space(const std::filesystem::path& path);

// Fails with "the disk is almost full ({free} free) - ..." when the free space
// is known and below the floor.
ruvo_cfg::Result<void> check_space(const std::filesystem::path& path);

// "{} KB" below 1 MiB (rounded up), "{:.0} MB" below 1 GiB, "{:.1} GB" above.
std::string gb(std::uint64_t bytes);

// The bytes under a path: a file or link its own length (links never
// followed), a folder the sum of its entries; 0 for what cannot be read.
std::uint64_t tree_size(const std::filesystem::path& path);

// What measures a disk: given an existing path, its free bytes or none.
using FreeSpaceProbe = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

// Tests only: measure with this probe instead of the file-system statistics
// (none puts the statistics back), so a nearly full disk needs no full disk.
void set_free_space_probe_for_tests(std::optional<FreeSpaceProbe> probe);

}  // namespace ruvo_launcher_lib::install
