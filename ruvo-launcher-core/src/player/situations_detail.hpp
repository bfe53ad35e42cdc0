// What the saved situations' sources share. Internal to the launcher core.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo_launcher_lib::situations::detail {

// The first bytes of a save as they go to the decoder: UTF-16LE (its mark
// first) in whole code units; a head of `limit` bytes (the file may go on)
// without a UTF-8 sequence cut at its end.
std::string head_for_decoding(std::string bytes, std::size_t limit);

// Whether a map argument (either slash) stays below the folder it is joined
// to: not absolute and without a ".." component.
bool plain_relative(std::string_view map);

// The map argument without its last component, "/" for "\"; none when nothing remains.
std::optional<std::filesystem::path> map_folder(std::string_view map);

}  // namespace ruvo_launcher_lib::situations::detail
