/*
 * Reads 7z and RAR archives through libarchive, one member at a time. Opening builds a State that
 * owns the library handle and the UTF-8 locale, and a reader exists only once the file has opened.
 * From there each step moves to a header, whose data can then be drained through one reused block.
 * The locale switch lasts as long as the State and belongs to the thread that made it, so open,
 * use and destroy a reader on the same thread.
 */
#include "install/archive_reader.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <memory>
#include <string>

namespace ruvo_launcher_lib::install::unpacking {

namespace {

constexpr std::size_t kReadBlock = std::size_t{1} << 20;

// Member names reach the library's callers in the thread's locale; a UTF-8
// locale for the reading thread gives every name the same encoding, whatever
// locale the program runs in.
class Utf8Names {
 public:
  Utf8Names() {
    // Made once and kept for the process: every reader uses the same one.
    static const locale_t utf8 = ::newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 != static_cast<locale_t>(nullptr)) {
      // The locale in force until now comes back from the same call and is kept for the
      // destructor.
      before_ = ::uselocale(utf8);
      switched_ = true;
    }
  }
  ~Utf8Names() {
    if (switched_) ::uselocale(before_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t before_ = static_cast<locale_t>(nullptr);
  // Stays false when the locale could not be made; the destructor then leaves the thread's locale
  // alone.
  bool switched_ = false;
};

// The library may hold no text or an empty one for a failure, and the fallback then stands in. The
// kind is InvalidData in every case, also for a file that could not be opened.
ruvo_cfg::Error library_error(archive* a, std::string_view fallback) {
  const char* text = ::archive_error_string(a);
  return ruvo_cfg::Error(text != nullptr && *text != '\0' ? std::string(text) : std::string(fallback),
                         ruvo_cfg::ErrorKind::InvalidData);
}

}  // namespace

struct ArchiveReader::State {
  archive* a = nullptr;
  Utf8Names names;
  std::unique_ptr<char[]> block;  // left uninitialised: the reader fills what it hands over

  // The body runs before the members are destroyed, so the handle is freed while `names` still
  // keeps the UTF-8 locale. The early returns in open() rely on this to close the handle.
  ~State() {
    if (a != nullptr) ::archive_read_free(a);
  }
};

ArchiveReader::ArchiveReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
ArchiveReader::~ArchiveReader() = default;

ruvo_cfg::Result<std::unique_ptr<ArchiveReader>> ArchiveReader::open(const std::filesystem::path& path,
                                                                      Format format) {
  auto state = std::make_unique<State>();
  state->a = ::archive_read_new();
  if (state->a == nullptr) return ruvo_cfg::fail("the archive reader cannot start: out of memory", ruvo_cfg::ErrorKind::Os);
  // RAR 4 and RAR 5 are separate formats to the library, so both readers are registered for the
  // one Rar value.
  if (format == Format::SevenZ) {
    ::archive_read_support_format_7zip(state->a);
  } else {
    ::archive_read_support_format_rar(state->a);
    ::archive_read_support_format_rar5(state->a);
  }
  if (::archive_read_open_filename(state->a, path.c_str(), kReadBlock) != ARCHIVE_OK) {
    return ruvo_cfg::fail(library_error(state->a, "cannot open the archive"));
  }
  return std::unique_ptr<ArchiveReader>(new ArchiveReader(std::move(state)));
}

ruvo_cfg::Result<std::optional<ArchiveMember>> ArchiveReader::next() {
  // The entry belongs to the handle and is reused for the next header, so everything wanted from
  // it is copied into `m`.
  archive_entry* entry = nullptr;
  const int rc = ::archive_read_next_header(state_->a, &entry);
  if (rc == ARCHIVE_EOF) return std::optional<ArchiveMember>();
  // ARCHIVE_WARN still delivers a usable header; any other code but ARCHIVE_OK ends the listing
  // with an error.
  if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return ruvo_cfg::fail(library_error(state_->a, "damaged header"));
  ArchiveMember m;
  // Null when the name cannot be converted to UTF-8; the name as stored is used then.
  const char* utf8 = ::archive_entry_pathname_utf8(entry);
  const char* raw = utf8 != nullptr ? utf8 : ::archive_entry_pathname(entry);
  if (raw == nullptr) return ruvo_cfg::fail("a member without a name", ruvo_cfg::ErrorKind::InvalidData);
  m.name = raw;
  // A size the header leaves out stays empty instead of turning into 0, and a negative one never
  // reaches the unsigned cast.
  if (::archive_entry_size_is_set(entry) != 0 && ::archive_entry_size(entry) >= 0) {
    m.size = static_cast<std::uint64_t>(::archive_entry_size(entry));
  }
  const auto type = ::archive_entry_filetype(entry);
  m.is_dir = type == AE_IFDIR;
  m.is_symlink = type == AE_IFLNK || ::archive_entry_symlink(entry) != nullptr;
  m.is_hardlink = ::archive_entry_hardlink(entry) != nullptr;
  m.encrypted = ::archive_entry_is_data_encrypted(entry) != 0;
  return std::optional<ArchiveMember>(std::move(m));
}

ruvo_cfg::Result<void> ArchiveReader::read(const std::function<ruvo_cfg::Result<void>(std::string_view)>& sink) {
  // Allocated at the first read, so a reader that only lists members never takes the 1 MiB.
  if (!state_->block) state_->block.reset(new char[kReadBlock]);
  char* block = state_->block.get();
  while (true) {
    const la_ssize_t n = ::archive_read_data(state_->a, block, kReadBlock);
    if (n == 0) return {};
    if (n < 0) return ruvo_cfg::fail(library_error(state_->a, "damaged data"));
    // The view points into the reused block and is overwritten by the next round: a sink that
    // needs the bytes later has to copy them.
    if (auto sent = sink(std::string_view(block, static_cast<std::size_t>(n))); !sent) return sent;
  }
}

ruvo_cfg::Result<void> ArchiveReader::skip() {
  // Going through read() means the data is really unpacked, so damage found in it is returned as
  // an error.
  return read([](std::string_view) -> ruvo_cfg::Result<void> { return {}; });
}

}  // namespace ruvo_launcher_lib::install::unpacking
