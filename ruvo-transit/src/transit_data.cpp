// Reading a map's eight transport documents from the disk. They are read
// directly, not through the layered file access: they are the project's own
// files beside a map, and a map inside a mounted archive has none.
#include "ruvo_transit/transit_data.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <variant>

#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/text.hpp"

namespace ruvo_transit {

namespace {

namespace fs = std::filesystem;

struct Missing {};
struct Unreadable {
  std::string reason;
};
using ReadResult = std::variant<Missing, Unreadable, std::string>;

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Closes the descriptor on every way out.
struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// The whole file, at most kMaxDocumentBytes of it. A path with no entry at all
// is missing; a dangling link, a folder or a pipe is there but unreadable.
ReadResult read_document(const fs::path& path) {
  // Not blocking, so that a pipe in the file's place cannot hold the load.
  OpenFile file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) {
    const int error = errno;
    struct stat entry {};
    if ((error == ENOENT || error == ENOTDIR) && ::lstat(path.c_str(), &entry) != 0) return Missing{};
    return Unreadable{system_text(error)};
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return Unreadable{system_text(errno)};
  if (S_ISDIR(info.st_mode)) return Unreadable{system_text(EISDIR)};
  if (!S_ISREG(info.st_mode)) return Unreadable{"not a regular file"};
  const auto too_large = [] { return Unreadable{"larger than 16 MiB"}; };
  if (static_cast<std::uint64_t>(info.st_size) > kMaxDocumentBytes) return too_large();

  // The size may have changed since fstat: room for one byte more than it said
  // lets the end show without growing, and reading stops one byte past the cap.
  std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t have = 0;
  while (true) {
    if (have == bytes.size()) bytes.resize(std::min(kMaxDocumentBytes + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
    const ssize_t got = ::read(file.fd, bytes.data() + have, bytes.size() - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Unreadable{system_text(errno)};
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
    if (have > kMaxDocumentBytes) return too_large();
  }
  bytes.resize(have);
  return bytes;
}

enum class Document { Network, Stations, Depots, Routes, Catenary, ThirdRail, Switches, Signals };

struct DocumentFile {
  std::string_view name;
  Document document;
};

constexpr DocumentFile kDocuments[] = {
    {"network.cfg", Document::Network},   {"stations.cfg", Document::Stations}, {"depots.cfg", Document::Depots},
    {"routes.cfg", Document::Routes},     {"catenary.cfg", Document::Catenary}, {"thirdrail.cfg", Document::ThirdRail},
    {"switches.cfg", Document::Switches}, {"signals.cfg", Document::Signals},
};

void parse_into(TransitData& data, Document document, std::string_view text, std::string_view file,
                std::vector<Issue>& issues) {
  switch (document) {
    case Document::Network: data.network = infra::Network::parse(text, file, issues); break;
    case Document::Stations: data.stations = stations::Stations::parse(text, file, issues); break;
    case Document::Depots: data.depots = infra::Depots::parse(text, file, issues); break;
    case Document::Routes: data.routes = routes::Routes::parse(text, file, issues); break;
    case Document::Catenary: data.catenary = electric::Electrification::parse(text, file, false, issues); break;
    case Document::ThirdRail: data.thirdrail = electric::Electrification::parse(text, file, true, issues); break;
    case Document::Switches: data.switches = infra::Switches::parse(text, file, issues); break;
    case Document::Signals: data.signals = infra::Signals::parse(text, file, issues); break;
  }
}

}  // namespace

TransitData TransitData::load(const fs::path& map_folder, std::vector<Issue>& issues) {
  TransitData data;
  const fs::path folder = map_folder / "transport";
  for (const DocumentFile& d : kDocuments) {
    ReadResult read = read_document(ruvo_cfg::resolve_path(folder, d.name));
    if (std::holds_alternative<Missing>(read)) continue;
    if (const auto* failed = std::get_if<Unreadable>(&read)) {
      issues.push_back(Issue{std::string(d.name), "cannot read: " + failed->reason, 0, true});
      continue;
    }
    const std::string text = ruvo_cfg::decode_text(std::get<std::string>(read));
    parse_into(data, d.document, text, d.name, issues);
    data.files.emplace_back(d.name);
  }
  return data;
}

}  // namespace ruvo_transit
