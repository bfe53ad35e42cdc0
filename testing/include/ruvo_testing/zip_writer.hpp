// Writes zip archives for tests, including the odd ones a real tool would not
// make: any flags, any method number, raw name bytes, ZIP64 fields, wrong sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo_testing {

inline constexpr std::uint16_t kZipEncrypted = 1;
inline constexpr std::uint16_t kZipUtf8 = 1U << 11;

struct ZipMember {
  std::string name;          // the name bytes exactly as recorded
  std::string data;          // the unpacked content
  std::uint16_t method = 0;  // 0 stored, 8 deflated here; any other number: `data` as it is
  std::uint16_t flags = 0;
  std::string extra;                  // the central record's extra field, as it is
  bool zip64 = false;                 // sizes and offset only in a ZIP64 extra field
  std::optional<std::uint32_t> crc;   // recorded CRC-32; else the content's
  std::optional<std::uint64_t> size;  // recorded unpacked size; else the content's
  std::uint16_t made_by = 0x031e;     // "version made by": host Unix (3), version 3.0
  std::uint32_t external = 0;         // external attributes; a Unix mode lives in the high 16 bits

  ZipMember() = default;
  explicit ZipMember(std::string member_name, std::string content = {})
      : name(std::move(member_name)), data(std::move(content)) {}

  ZipMember& with_method(std::uint16_t m) {
    method = m;
    return *this;
  }
  ZipMember& with_flags(std::uint16_t f) {
    flags = f;
    return *this;
  }
  ZipMember& with_extra(std::string e) {
    extra = std::move(e);
    return *this;
  }
  ZipMember& as_zip64() {
    zip64 = true;
    return *this;
  }
  ZipMember& with_crc(std::uint32_t c) {
    crc = c;
    return *this;
  }
  ZipMember& with_size(std::uint64_t s) {
    size = s;
    return *this;
  }
  // Made on Unix with this file mode (0100644 a file, 0120777 a symbolic link).
  ZipMember& with_unix_mode(std::uint32_t mode) {
    made_by = 0x031e;
    external = mode << 16;
    return *this;
  }
};

struct BuiltZip {
  std::string bytes;
  std::vector<std::size_t> data_offsets;  // where each member's packed data begins
  std::size_t central_offset = 0;
};

class ZipWriter {
 public:
  ZipWriter& add(ZipMember member);
  ZipWriter& stored(std::string name, std::string data);
  ZipWriter& deflated(std::string name, std::string data);
  ZipWriter& folder(std::string name);
  // A symbolic link member as Info-ZIP stores one: the target is the content.
  ZipWriter& symlink(std::string name, std::string target);
  // A ZIP64 end record and locator, with the classic end record's fields all ones.
  ZipWriter& zip64_end(bool on = true);

  [[nodiscard]] BuiltZip build() const;
  BuiltZip write(const std::filesystem::path& path) const;

 private:
  std::vector<ZipMember> members_;
  bool zip64_end_ = false;
};

// The Info-ZIP Unicode path extra block (id 0x7075) carrying this UTF-8 name.
std::string unicode_path_extra(std::string_view utf8_name);
// One extra block of any id.
std::string extra_block(std::uint16_t id, std::string_view data);

// Inverts the bits of one byte of a file in place.
void flip_byte(const std::filesystem::path& path, std::size_t offset);

}  // namespace ruvo_testing
