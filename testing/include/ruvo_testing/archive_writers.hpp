// Writers of 7z and RAR archives for tests. No RAR creator is packaged, so RAR
// archives (versions 4 and 5, stored members only) are written here byte by
// byte, odd ones included: links, a member continued in another volume, the
// encrypted flag, a wrong CRC, a wrong size. 7z archives come from libarchive's
// writer, or from the `7zz` program for what only it makes (encryption, BCJ2);
// one hand-made 7z declares any size without holding the data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ruvo_testing {

enum class MemberKind : std::uint8_t { File, Folder, Symlink, Hardlink };

struct RarMember {
  std::string name;
  std::string data;
  MemberKind kind = MemberKind::File;
  std::string target;                  // of a link
  bool encrypted = false;              // the member's encrypted flag (its data stays plain)
  std::optional<std::uint32_t> crc;    // recorded CRC-32; else the data's
  std::optional<std::uint64_t> size;   // recorded unpacked size; else the data's
  bool size_unknown = false;           // version 5: the "unpacked size unknown" flag
  bool continues = false;              // the data goes on in the next volume
  // Version 5: a redirection record of this type naming `target` (1 a Unix
  // link, 2 a Windows link, 3 a junction, 4 a hard link, 5 a file copy); set
  // by `symlink` and `hardlink` too.
  std::optional<std::uint64_t> redirect;

  RarMember() = default;
  explicit RarMember(std::string member_name, std::string content = {})
      : name(std::move(member_name)), data(std::move(content)) {}
};

class RarWriter {
 public:
  explicit RarWriter(int version) : version_(version) {}  // 4 or 5

  RarWriter& add(RarMember member);
  RarWriter& file(std::string name, std::string data);
  RarWriter& folder(std::string name);
  RarWriter& symlink(std::string name, std::string target);
  // Version 5 only: the format before it has no hard links.
  RarWriter& hardlink(std::string name, std::string target);
  // Version 5 only: a member redirected to `target` by a record of `type`
  // (see `RarMember::redirect`), with no data of its own.
  RarWriter& redirect(std::string name, std::uint64_t type, std::string target);

  [[nodiscard]] std::string build() const;
  void write(const std::filesystem::path& path) const;

 private:
  int version_;
  std::vector<RarMember> members_;
};

struct SevenZMember {
  std::string name;
  std::string data;
  MemberKind kind = MemberKind::File;
  std::string target;  // of a link
};

// Writes a 7z archive with libarchive's writer; `compression` is one of its
// words ("store", "lzma1", "lzma2", "deflate", "bzip2", "ppmd"). libarchive
// keeps no hard links in 7z: it writes them as empty files.
void write_7z(const std::filesystem::path& path, const std::vector<SevenZMember>& members,
              const std::string& compression = "lzma2");

// A 7z archive of one file whose header declares `declared` unpacked bytes
// while the archive holds only a few.
void write_7z_declaring(const std::filesystem::path& path, const std::string& name, std::uint64_t declared);

// Whether the `7zz` program is there; runs it with these arguments and answers
// its exit code.
bool have_7zz();
int run_7zz(const std::vector<std::string>& args);

}  // namespace ruvo_testing
