// Unpacking 7z and RAR archives into a job's staging folder. The disk is
// measured before anything is written; every file is created by the staged
// writer below the target; link members are skipped, so nothing is ever
// written through a link or placed as one.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <limits>

#include "base/path_text.hpp"
#include "install/archive_reader.hpp"
#include "install/archive_totals.hpp"
#include "install/rar_headers.hpp"
#include "install/staged_writer.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/install/disk_space.hpp"
#include "ruvo_launcher_lib/install/safe_names.hpp"
#include "ruvo_launcher_lib/install/source.hpp"

namespace ruvo_launcher_lib::install::source {

namespace fs = std::filesystem;
using unpacking::ArchiveMember;
using unpacking::ArchiveReader;
using unpacking::StagedWriter;
using ruvo_cfg::Error;
using ruvo_cfg::Result;

namespace {

constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
// Kept free beyond the unpacked size: the running check stops at the same
// floor, so an unpacking that passes the first check is not stopped half-way.
constexpr std::uint64_t kMargin = kRunningFloor;

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) { return b > kAll - a ? kAll : a + b; }

constexpr std::uint64_t kRarWindowsLink = 2;
constexpr std::uint64_t kRarJunction = 3;
constexpr std::uint64_t kRarFileCopy = 5;

// A Windows link or junction, which the reader shows as a file of unknown
// size: a link all the same, passed over like the others.
bool windows_link(const std::vector<unpacking::RarHeader>& headers, std::size_t index, const ArchiveMember& m) {
  if (index >= headers.size() || headers[index].name != m.name) return false;
  return headers[index].redirect == kRarWindowsLink || headers[index].redirect == kRarJunction;
}

struct Contents {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  // RAR: the file headers, one per member the reader lists; empty when the
  // two do not agree.
  std::vector<unpacking::RarHeader> rar_headers;
};

// The table of contents, read before anything is written.
Result<Contents> read_contents(const fs::path& archive, ArchiveKind kind, const std::string& name,
                               bool inspecting = false) {
  const bool rar = kind == ArchiveKind::Rar;
  const auto unreadable = [&](const Error& e) {
    return e.context(rar ? trf("{name} is not a readable RAR archive", {{"name", name}})
                         : trf("{name} is not a readable 7z archive", {{"name", name}}));
  };
  if (rar) {
    // The file itself first: its error alone says what is wrong.
    const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ruvo_cfg::fail(ruvo_cfg::os_error(errno));
    ::close(fd);
  }
  const auto multi_volume = [&] {
    if (inspecting) return ruvo_cfg::fail(tr("multi-volume RAR archive; add all parts and start with the first .rar file"));
    return ruvo_cfg::fail(trf("{name} is a multi-volume RAR archive; add all parts and start with the first .rar file",
                              {{"name", name}}));
  };
  // The reader refuses a member of unknown size outright; the headers tell
  // that, and a member split over volumes, before it is asked.
  unpacking::RarHeaders headers;
  if (rar) {
    headers = unpacking::read_rar_headers(archive);
    for (const auto& h : headers.files) {
      // A file copy stands for a file of its own whose data lies in another
      // member: nothing the installer can make, and no link it may pass over.
      if (h.redirect == kRarFileCopy) {
        return ruvo_cfg::fail(trf("{name} holds a copy of another file ({member}), which the launcher cannot unpack - "
                                  "unpack the archive with RAR and install the folder",
                                  {{"name", name}, {"member", h.name}}));
      }
      if (!h.is_dir && (h.split || h.size_unknown)) return multi_volume();
    }
  }
  auto reader = ArchiveReader::open(archive, rar ? ArchiveReader::Format::Rar : ArchiveReader::Format::SevenZ);
  if (!reader) return ruvo_cfg::fail(unreadable(reader.error()));
  Contents c;
  bool unknown_size = false;
  std::uint64_t members = 0;
  while (true) {
    auto member = (*reader)->next();
    if (!member) return ruvo_cfg::fail(unreadable(member.error()));
    if (!*member) break;
    ++members;
    const ArchiveMember& m = **member;
    if (m.is_dir) continue;
    if (rar) {
      // the reader leaves a link's size unset
      if (m.is_symlink || m.is_hardlink || windows_link(headers.files, members - 1, m)) continue;
      if (!m.size) unknown_size = true;
    } else if (m.is_symlink || m.is_hardlink || m.size.value_or(0) == 0) {
      continue;  // a 7z file counts when it has data
    }
    c.files += 1;
    c.bytes = add_saturating(c.bytes, m.size.value_or(0));
  }
  if (unknown_size) return multi_volume();
  if (headers.files.size() == members) c.rar_headers = std::move(headers.files);
  return c;
}

Error short_member(std::uint64_t got, std::uint64_t declared) {
  return Error(fmt::format("{} bytes of the {} the archive declares - the archive is damaged", got, declared),
               ruvo_cfg::ErrorKind::InvalidData);
}

// Fills the file from the reader; data short of the declared size is damage too.
Result<std::uint64_t> write_member(StagedWriter& writer, ArchiveReader& reader, const std::string& rel,
                                   std::uint64_t size) {
  return writer.write_file(rel, size, [&](const StagedWriter::BlockWriter& put) -> Result<void> {
    std::uint64_t seen = 0;
    auto read = reader.read([&](std::string_view block) {
      seen += block.size();
      return put(block);
    });
    if (!read) return read;
    if (seen != size) return ruvo_cfg::fail(short_member(seen, size));
    return {};
  });
}

// The 7z entries in archive order. Errors end the extraction; the caller puts
// them in the unpacking's context.
Result<void> extract_7z(Job& job, const fs::path& content, const fs::path& archive, const fs::path& target,
                        StagedWriter& writer) {
  auto reader = ArchiveReader::open(archive, ArchiveReader::Format::SevenZ);
  if (!reader) return ruvo_cfg::fail(reader.error());
  std::uint64_t unpacked = 0;
  while (true) {
    auto member = (*reader)->next();
    if (!member) return ruvo_cfg::fail(member.error());
    if (!*member) return {};
    const ArchiveMember& m = **member;
    if (job.cancel.load()) return ruvo_cfg::fail(Cancelled::error());
    // An absolute or climbing name is refused like any other unsafe one: the
    // member is passed over with a warning and the rest is unpacked.
    const auto clean = safe_rel(m.name);
    if (!clean || !staged_target(target, m.name)) {
      if (auto skipped = (*reader)->skip(); !skipped) return ruvo_cfg::fail(skipped.error().context("skipping a refused entry"));
      if (!m.is_dir) job.set(step::Warning{trf("unsafe 7z path refused: {path}", {{"path", m.name}})});
      continue;
    }
    if (m.is_dir) {
      if (auto made = writer.make_folders(*clean); !made) return made;
      continue;
    }
    if (m.is_symlink || m.is_hardlink) continue;  // links are never made
    auto written = write_member(writer, **reader, *clean, m.size.value_or(0));
    if (!written) return ruvo_cfg::fail(written.error());
    job.bytes_done.fetch_add(*written);
    if (m.size.value_or(0) == 0) continue;
    job.files_done.store(++unpacked);
    const auto free = free_space(content);
    if (free && *free < kRunningFloor) {
      return ruvo_cfg::fail(Error(tr("free disk space fell below 1 GB")).context(tr("install stopped")));
    }
  }
}

// The RAR members in order: links and folders skipped, refused names warned.
// Encrypted members and checksums are judged by the file headers, which the
// reader does not look at for stored data.
Result<void> extract_rar(Job& job, const fs::path& content, const fs::path& archive, StagedWriter& writer,
                         const std::vector<unpacking::RarHeader>& headers) {
  const std::string archive_text = ruvo_launcher_lib::detail::path_text(archive);
  auto reader = ArchiveReader::open(archive, ArchiveReader::Format::Rar);
  if (!reader) return ruvo_cfg::fail(reader.error().context(fmt::format("opening {}", archive_text)));
  for (std::size_t index = 0;; ++index) {
    if (job.cancel.load()) return ruvo_cfg::fail(Cancelled::error());
    auto member = (*reader)->next();
    if (!member) return ruvo_cfg::fail(member.error().context(fmt::format("opening {}", archive_text)));
    if (!*member) return {};
    const ArchiveMember& m = **member;
    if (m.is_dir || m.is_symlink || m.is_hardlink || windows_link(headers, index, m)) continue;
    const auto clean = safe_rel(m.name);
    if (!clean) {
      job.set(step::RefusedRarEntry{m.name});
      continue;
    }
    const unpacking::RarHeader* header = index < headers.size() ? &headers[index] : nullptr;
    const auto member_error = [&](Error e) {
      return ruvo_cfg::fail(e.context(fmt::format("unpacking {} from {}", *clean, archive_text)));
    };
    if (m.encrypted || (header != nullptr && header->encrypted)) {
      return member_error(Error("the member is encrypted and the launcher has no password for it",
                                ruvo_cfg::ErrorKind::Unsupported));
    }
    // Creating the folders and the file fails with the system's error alone;
    // what goes wrong with the member's data is told with its name.
    uLong crc = crc32_z(0, nullptr, 0);
    const std::uint64_t declared = m.size.value_or(0);
    auto written = writer.write_file(*clean, declared, [&](const StagedWriter::BlockWriter& put) -> Result<void> {
      std::uint64_t seen = 0;
      const auto checked = [&](std::string_view block) -> Result<void> {
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(block.data()), block.size());
        seen += block.size();
        return put(block);
      };
      if (auto read = (*reader)->read(checked); !read) return member_error(read.error());
      if (seen != declared) return member_error(short_member(seen, declared));
      return {};
    });
    if (!written) return ruvo_cfg::fail(written.error());
    if (header != nullptr && header->crc && *header->crc != crc) {
      return member_error(Error("checksum mismatch - the archive is damaged", ruvo_cfg::ErrorKind::InvalidData));
    }
    job.files_done.fetch_add(1);
    job.bytes_done.fetch_add(*written);
    if (auto space = check_space(content); !space) return space;
  }
}

}  // namespace

Result<ArchiveTotals> archive_totals(const fs::path& archive, ArchiveKind kind) {
  auto contents = read_contents(archive, kind, ruvo_launcher_lib::detail::path_text(archive), true);
  if (!contents) return ruvo_cfg::fail(contents.error());
  return ArchiveTotals{contents->files, contents->bytes};
}

Result<void> unpack_archive(Job& job, const fs::path& content, const fs::path& archive, const fs::path& target,
                            ArchiveKind kind) {
  if (kind == ArchiveKind::Zip) {
    return ruvo_cfg::fail("zip archives are listed and read in place, not unpacked", ruvo_cfg::ErrorKind::InvalidInput);
  }
  const std::string name = ruvo_launcher_lib::detail::path_text(archive);
  auto contents = read_contents(archive, kind, name);
  if (!contents) return ruvo_cfg::fail(contents.error());

  const std::uint64_t free = free_space(content).value_or(kAll);
  const std::uint64_t needed = add_saturating(contents->bytes, kMargin);
  job.set(step::UnpackTotals{contents->files, contents->bytes, free, needed});
  if (needed > free) {
    return ruvo_cfg::fail(trf(
        "not enough disk space to unpack {name}: {size} plus {margin} kept free needs {needed}, but only {free} is "
        "free on {disk}",
        {{"name", name},
         {"size", gb(contents->bytes)},
         {"margin", gb(kMargin)},
         {"needed", gb(needed)},
         {"free", gb(free)},
         {"disk", ruvo_launcher_lib::detail::path_text(content)}}));
  }
  if (job.cancel.load()) return ruvo_cfg::fail(Cancelled::error());

  if (const std::error_code ec = make_staging(target)) {
    return ruvo_cfg::fail(ruvo_cfg::os_error(ec.value()).context(fmt::format("creating {}", ruvo_launcher_lib::detail::path_text(target))));
  }
  auto writer = StagedWriter::open(target);
  if (!writer) {
    return ruvo_cfg::fail(writer.error().context(fmt::format("creating {}", ruvo_launcher_lib::detail::path_text(target))));
  }
  Result<void> done = kind == ArchiveKind::SevenZ ? extract_7z(job, content, archive, target, *writer)
                                                  : extract_rar(job, content, archive, *writer, contents->rar_headers);
  if (job.cancel.load()) return ruvo_cfg::fail(Cancelled::error());
  if (!done && kind == ArchiveKind::SevenZ) {
    return ruvo_cfg::fail(done.error().context(
        trf("unpacking {name} (the archive may be damaged or encrypted)", {{"name", name}})));
  }
  return done;
}

}  // namespace ruvo_launcher_lib::install::source
