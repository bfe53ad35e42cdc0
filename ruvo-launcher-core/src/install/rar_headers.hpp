// What the RAR reader does not tell: the per-member flags and checksums of a
// RAR archive's file headers (versions 4 and 5), read from the headers alone.
// The unpacking uses them to refuse split and encrypted members and to check
// each stored file's CRC-32, which the reader leaves unchecked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ruvo_launcher_lib::install::unpacking {

struct RarHeader {
  std::string name;
  bool is_dir = false;
  bool split = false;         // continued from or in another volume
  bool size_unknown = false;
  bool encrypted = false;
  std::optional<std::uint32_t> crc;  // CRC-32 of the unpacked data, when recorded
  // Version 5: the type of the member's redirection record (0 none; 1 a Unix
  // link, 2 a Windows link, 3 a junction, 4 a hard link, 5 a copy of another
  // member's file).
  std::uint64_t redirect = 0;
};

struct RarHeaders {
  std::vector<RarHeader> files;   // file headers in archive order
  bool complete = false;          // every header up to the end was read
};

// Reads the file headers; stops quietly at the first header it cannot read
// (`complete` stays false), leaving the verdict on a damaged archive to the reader.
RarHeaders read_rar_headers(const std::filesystem::path& path);

}  // namespace ruvo_launcher_lib::install::unpacking
