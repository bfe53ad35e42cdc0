/*
 * Finds and reads the description text that lies beside a content file. Candidate paths come from
 * the file's stem and a language code, the first one that can be read is decoded to UTF-8, and the
 * decoded text is split into names and a description. Decoding has to come first, because the
 * parser looks for its headers and line ends in UTF-8 text and knows nothing of byte order marks.
 */
#include "ruvo_launcher_lib/catalog/dsc.hpp"

#include "base/path_text.hpp"
#include "ruvo_cfg/codepage.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_launcher_lib {

namespace {

// Expects the bytes after the byte order mark, which the caller has cut off. A surrogate without
// its partner becomes U+FFFD, so a damaged file still gives valid UTF-8.
std::string dsc_utf16(std::string_view bytes, bool little) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;  // a last odd byte is ignored
  const auto unit = [&](std::size_t i) -> char16_t {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    return static_cast<char16_t>(little ? (b << 8) | a : (a << 8) | b);
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char16_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        ruvo_cfg::append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
        // The low half is used up here; read again on its own, it would add a stray U+FFFD.
        ++i;
        continue;
      }
    }
    ruvo_cfg::append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? char32_t{0xFFFD} : char32_t{u});
  }
  return out;
}

// "[name]" and "[friendlyname]" open the names, "[description]" the
// description; any other header closes the section.
enum class DscSection { None, Names, Description };

// An empty result means an ordinary line, while None means a header of some other section. The
// caller needs the difference: the first belongs to the open section, the second closes it.
std::optional<DscSection> dsc_header(std::string_view line) {
  const std::string_view t = ruvo_cfg::trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
  if (ruvo_cfg::equals_ascii_nocase(t, "[name]") || ruvo_cfg::equals_ascii_nocase(t, "[friendlyname]")) {
    return DscSection::Names;
  }
  if (ruvo_cfg::equals_ascii_nocase(t, "[description]")) return DscSection::Description;
  return DscSection::None;
}

}  // namespace

std::vector<std::filesystem::path> dsc_candidates(const std::filesystem::path& content_file,
                                                  std::string_view language) {
  const std::string stem = content_file.has_filename() ? detail::path_text(content_file.stem()) : std::string();
  std::vector<std::string_view> languages{language};
  // "FRA" gives stem_FRA.dsc and then stem_ENG.dsc; for "ENG" and "DEU" there is one candidate and
  // no fallback.
  if (language != "ENG" && language != "DEU") languages.emplace_back("ENG");
  std::vector<std::filesystem::path> out;
  for (std::string_view lang : languages) {
    std::filesystem::path p = content_file;
    p.replace_filename(stem + "_" + std::string(lang) + ".dsc");
    out.push_back(std::move(p));
  }
  return out;
}

std::optional<Dsc> find_dsc(const std::filesystem::path& content_file, std::string_view language) {
  for (const std::filesystem::path& candidate : dsc_candidates(content_file, language)) {
    auto bytes = ruvo_cfg::vfs::read(candidate);
    // The first readable candidate decides, even if no names are found in it; the fallback
    // language is then not tried.
    if (bytes) return parse_dsc(encoding_latin1(*bytes));
  }
  return std::nullopt;
}

std::string encoding_latin1(std::string_view bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') return dsc_utf16(bytes.substr(2), true);
  if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') return dsc_utf16(bytes.substr(2), false);
  // A description saved by a modern editor is UTF-8. Latin-1 text is valid
  // UTF-8 only when its letters above 0x7F happen to pair up into sequences
  // ("Ã¼"), which a real description hardly ever does: its umlauts stand alone.
  if (ruvo_cfg::codepage::detect(bytes) == ruvo_cfg::CodePage::Utf8) {
    // Left in place, the mark would become part of the first line's text.
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    return std::string(bytes.starts_with(kMark) ? bytes.substr(kMark.size()) : bytes);
  }
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  // A Latin-1 byte is its own code point, so 0xFC becomes U+00FC, two bytes in UTF-8. The extra
  // eighth reserved above is room for such letters.
  for (unsigned char b : bytes) ruvo_cfg::append_utf8(out, b);
  return out;
}

Dsc parse_dsc(std::string_view text) {
  Dsc dsc;
  std::vector<std::string_view> description;
  DscSection section = DscSection::None;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // A last line without a line feed takes the whole rest, which ends the loop.
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (const auto header = dsc_header(line)) {
      section = *header;
      continue;
    }
    if (section == DscSection::Names) {
      const std::string_view name = ruvo_cfg::trim(line);
      if (name.empty()) {
        // A blank line ends the names, so text after it is ignored until the next header.
        section = DscSection::None;
      } else {
        dsc.names.emplace_back(name);
      }
    } else if (section == DscSection::Description) {
      // Blank lines and indentation stay, since they shape the paragraphs; the trim at the end
      // removes them around the description as a whole.
      description.push_back(ruvo_cfg::trim_end(line));
    }
  }
  std::string joined;
  for (std::size_t i = 0; i < description.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += description[i];
  }
  dsc.description = std::string(ruvo_cfg::trim(joined));
  return dsc;
}

}  // namespace ruvo_launcher_lib
