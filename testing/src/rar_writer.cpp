// Stored RAR archives, versions 4 and 5, written field by field from the
// published format descriptions.
#include <zlib.h>

#include <stdexcept>

#include "ruvo_testing/archive_writers.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace ruvo_testing {

namespace {

// File type and permission bits as in a Unix st_mode, written in octal.
constexpr std::uint32_t kUnixFile = 0100644;
constexpr std::uint32_t kUnixFolder = 040755;
constexpr std::uint32_t kUnixLink = 0120777;

// Little-endian, cut to the given width: 0x1234 in two bytes becomes 34 12.
void rar_le(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t rar_crc(std::string_view data) {
  return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

// Version 5's variable-length integers: seven bits a byte, low bits first.
void rar_vint(std::string& out, std::uint64_t v) {
  // A do loop, so that zero still gives one byte. The high bit says that another byte follows: 300
  // becomes AC 02.
  do {
    const auto low = static_cast<unsigned char>(v & 0x7F);
    v >>= 7;
    out.push_back(static_cast<char>(v != 0 ? (low | 0x80) : low));
  } while (v != 0);
}

// A hard link counts as a regular file here.
std::uint32_t unix_mode(const RarMember& m) {
  switch (m.kind) {
    case MemberKind::Folder:
      return kUnixFolder;
    case MemberKind::Symlink:
      return kUnixLink;
    default:
      return kUnixFile;
  }
}

// A version 4 block: the CRC's low half over everything after it.
void rar4_block(std::string& out, std::string body) {
  // The body starts at the block's type byte. A member's data is appended by the caller and is not
  // part of this CRC.
  rar_le(out, rar_crc(body) & 0xFFFF, 2);
  out += body;
}

std::string build_rar4(const std::vector<RarMember>& members) {
  // The length is given because the signature ends in a zero byte, which would otherwise be lost.
  std::string out("Rar!\x1A\x07\x00", 7);
  bool volume = false;
  // One member that continues in the next volume makes the whole archive a volume.
  for (const RarMember& m : members) volume = volume || m.continues;
  std::string main;
  main.push_back(0x73);
  rar_le(main, volume ? 0x0001 : 0, 2);
  // The size counts the CRC too: 2 for the CRC, 1 type, 2 flags, 2 size and 6 reserved bytes make
  // 13.
  rar_le(main, 13, 2);
  rar_le(main, 0, 6);
  rar4_block(out, main);
  for (const RarMember& m : members) {
    if (m.kind == MemberKind::Hardlink) throw std::invalid_argument("RAR 4 has no hard links");
    // Version 4 has no field for a link's target; it is stored as the member's data.
    const std::string payload = m.kind == MemberKind::Symlink ? m.target : m.data;
    // Says that data follows the header, with its length in the first size field.
    std::uint32_t flags = 0x8000;
    if (m.continues) flags |= 0x0002;
    // Marks the member as encrypted with a salt. The payload itself is written as it is, which
    // suffices for a reader that only looks at the headers.
    if (m.encrypted) flags |= 0x0004 | 0x0400;
    // All three dictionary size bits together mark a folder.
    if (m.kind == MemberKind::Folder) flags |= 0x00E0;
    std::string head;
    head.push_back(0x74);
    rar_le(head, flags, 2);
    const std::size_t size_at = head.size();
    rar_le(head, 0, 2);  // header size, filled below
    rar_le(head, payload.size(), 4);
    // A test may declare a size, and below a CRC, that the payload does not have; the packed size
    // above stays true so that the next block can be found.
    rar_le(head, m.size.value_or(payload.size()), 4);
    head.push_back(3);  // made on Unix
    rar_le(head, m.crc.value_or(rar_crc(payload)), 4);
    // The date is the upper half: 0x21 is year 0, month 1 (1 << 5) and day 1.
    rar_le(head, std::uint64_t{0x21} << 16, 4);  // 1980-01-01 00:00, the earliest DOS time
    head.push_back(29);
    head.push_back(0x30);  // stored
    rar_le(head, m.name.size(), 2);
    rar_le(head, unix_mode(m), 4);
    head += m.name;
    if (m.encrypted) head += std::string(8, '\0');  // salt
    // The two added bytes are the CRC that rar4_block puts in front. For the plain file a.txt,
    // head has 30 fixed bytes and 5 of name, so the total is 37. The size must be filled in before
    // the block is written, as the CRC covers it.
    const std::size_t total = head.size() + 2;
    head[size_at] = static_cast<char>(total & 0xFF);
    head[size_at + 1] = static_cast<char>((total >> 8) & 0xFF);
    rar4_block(out, head);
    out += payload;
  }
  std::string end;
  end.push_back(0x7B);
  rar_le(end, 0x4000, 2);
  // The end block is nothing but the common fields: 2 for the CRC, 1 type, 2 flags and 2 size.
  rar_le(end, 7, 2);
  rar4_block(out, end);
  return out;
}

// A version 5 block: CRC-32 over the header size and the header.
void rar5_block(std::string& out, const std::string& header) {
  // The size counts only the header after it, neither itself nor the CRC, while the CRC covers the
  // size as well.
  std::string sized;
  rar_vint(sized, header.size());
  sized += header;
  rar_le(out, rar_crc(sized), 4);
  out += sized;
}

// The leading size counts the type and the data but not itself: type 5 with three bytes of data
// gives 04 05 and then the data.
std::string extra_record(std::uint64_t type, const std::string& data) {
  std::string typed;
  rar_vint(typed, type);
  typed += data;
  std::string out;
  rar_vint(out, typed.size());
  return out + typed;
}

std::string build_rar5(const std::vector<RarMember>& members) {
  // Eight bytes, again with the length given because of the closing zero.
  std::string out("Rar!\x1A\x07\x01\x00", 8);
  bool volume = false;
  for (const RarMember& m : members) volume = volume || m.continues;
  std::string main;
  rar_vint(main, 1);
  rar_vint(main, 0);
  rar_vint(main, volume ? 0x0001 : 0);
  rar5_block(out, main);
  for (const RarMember& m : members) {
    // A redirect type set by the test wins over the kind; otherwise a symbolic link gets type 1
    // and a hard link type 4, and other members have none.
    const std::optional<std::uint64_t> redirect_type =
        m.redirect ? m.redirect
                   : m.kind == MemberKind::Symlink    ? std::optional<std::uint64_t>(1)
                   : m.kind == MemberKind::Hardlink ? std::optional<std::uint64_t>(4)
                                                      : std::nullopt;
    // In version 5 the target travels in the extra record, so a redirected member has an empty
    // data area.
    const std::string payload = redirect_type ? std::string() : m.data;
    std::string extra;
    if (redirect_type) {
      std::string redirect;
      rar_vint(redirect, *redirect_type);
      rar_vint(redirect, 0);
      rar_vint(redirect, m.target.size());
      redirect += m.target;
      extra += extra_record(5, redirect);
    }
    if (m.encrypted) {
      std::string crypt;
      // Version, flags and the exponent of the key derivation's iteration count, then 16 bytes of
      // salt and 16 of initial vector. As in version 4 only the header claims encryption.
      rar_vint(crypt, 0);
      rar_vint(crypt, 0);
      crypt.push_back(15);
      crypt += std::string(32, '\x5A');  // salt and initial vector
      extra += extra_record(1, crypt);
    }
    // Every file header carries a data area, an empty one too.
    std::uint64_t flags = 0x0002;
    if (!extra.empty()) flags |= 0x0001;
    if (m.continues) flags |= 0x0010;
    // A folder carries no CRC, so the flag that announces one is set just for the others, and the
    // CRC field below depends on it.
    std::uint64_t file_flags = m.kind == MemberKind::Folder ? 0x0001 : 0x0004;
    if (m.size_unknown) file_flags |= 0x0008;
    std::string head;
    rar_vint(head, 2);
    rar_vint(head, flags);
    // The field exists only when the flag for an extra area is set. It stands before the data
    // size, and the area itself comes last in the header, after the name.
    if (!extra.empty()) rar_vint(head, extra.size());
    rar_vint(head, payload.size());
    rar_vint(head, file_flags);
    rar_vint(head, m.size.value_or(payload.size()));
    // Windows links and junctions are made only by the Windows version, which
    // marks them as reparse points.
    const bool windows = redirect_type == 2U || redirect_type == 3U;
    // The Windows value is an attribute mask, reparse point 0x400 plus archive 0x20, where Unix
    // members have a mode.
    rar_vint(head, windows ? 0x420 : m.kind == MemberKind::Symlink ? kUnixLink : unix_mode(m));
    if ((file_flags & 0x0004) != 0) rar_le(head, m.crc.value_or(rar_crc(payload)), 4);
    rar_vint(head, 0);  // stored, no dictionary
    rar_vint(head, windows ? 0 : 1);  // made on Windows or Unix
    rar_vint(head, m.name.size());
    head += m.name;
    head += extra;
    rar5_block(out, head);
    out += payload;
  }
  std::string end;
  rar_vint(end, 5);
  rar_vint(end, 0);
  // Tells the reader that this is not the last volume.
  rar_vint(end, volume ? 0x0001 : 0);
  rar5_block(out, end);
  return out;
}

}  // namespace

RarWriter& RarWriter::add(RarMember member) {
  members_.push_back(std::move(member));
  return *this;
}

RarWriter& RarWriter::file(std::string name, std::string data) { return add(RarMember(std::move(name), std::move(data))); }

RarWriter& RarWriter::folder(std::string name) {
  RarMember m(std::move(name));
  m.kind = MemberKind::Folder;
  return add(std::move(m));
}

RarWriter& RarWriter::symlink(std::string name, std::string target) {
  RarMember m(std::move(name));
  m.kind = MemberKind::Symlink;
  m.target = std::move(target);
  return add(std::move(m));
}

// Accepted for either version here; with version 4, build() throws.
RarWriter& RarWriter::hardlink(std::string name, std::string target) {
  RarMember m(std::move(name));
  m.kind = MemberKind::Hardlink;
  m.target = std::move(target);
  return add(std::move(m));
}

// Takes effect only in version 5, since build_rar4 does not look at the redirect type or, for such
// a member, at the target.
RarWriter& RarWriter::redirect(std::string name, std::uint64_t type, std::string target) {
  RarMember m(std::move(name));
  m.redirect = type;
  m.target = std::move(target);
  return add(std::move(m));
}

// Any version other than 4 is built as version 5. Members are left as they are, so more can be
// added and the archive built again.
std::string RarWriter::build() const { return version_ == 4 ? build_rar4(members_) : build_rar5(members_); }

void RarWriter::write(const std::filesystem::path& path) const { write_file(path, build()); }

}  // namespace ruvo_testing
