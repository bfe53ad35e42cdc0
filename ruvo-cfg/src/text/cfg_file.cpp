#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ruvo_cfg/codepage.hpp"
#include "ruvo_cfg/text.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "text/utf.hpp"
#include "vfs/vfs_detail.hpp"

namespace ruvo_cfg {

namespace {

bool starts_with_utf16le_mark(std::string_view b) { return b.size() >= 2 && b[0] == '\xFF' && b[1] == '\xFE'; }
bool starts_with_utf8_mark(std::string_view b) { return b.substr(0, 3) == "\xEF\xBB\xBF"; }

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Eight bytes with the first one lowest.
std::uint64_t load_le(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// High bit set in exactly the zero bytes of `v`.
std::uint64_t zero_bytes(std::uint64_t v) { return ~(((v & kLow7) + kLow7) | v) & kHighBits; }

// Number of LF bytes, eight at a time: a per-byte count kept in each byte of
// an accumulator, summed before any byte of it can overflow.
std::size_t count_lf(const char* p, std::size_t n) {
  std::size_t total = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  // Each byte of the accumulator counts the LFs seen in its lane (a match is -1,
  // so subtracting adds one); the lanes are summed before any can overflow.
  while (i + 16 <= n) {
    __m128i acc = _mm_setzero_si128();
    for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v, lf));
    }
    const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
    total += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  while (i + 8 <= n) {
    std::uint64_t acc = 0;
    for (int k = 0; k < 255 && i + 8 <= n; ++k, i += 8) {
      acc += zero_bytes(load_le(p + i) ^ (kOnes * '\n')) >> 7;  // 1 in each byte that was LF
    }
    acc = (acc & 0x00FF00FF00FF00FFULL) + ((acc >> 8) & 0x00FF00FF00FF00FFULL);
    total += static_cast<std::size_t>((acc * 0x0001000100010001ULL) >> 48);
  }
  for (; i < n; ++i) total += p[i] == '\n';
  return total;
}

// Valid UTF-8 (ASCII included) without a mark: what decode_text makes of it is
// the same bytes.
bool decodes_to_itself(std::string_view bytes) {
  return !starts_with_utf16le_mark(bytes) && !starts_with_utf8_mark(bytes) && utf::is_valid_utf8(bytes);
}

}  // namespace

Result<CfgFile> CfgFile::read(std::filesystem::path path) {
  Result<std::string> bytes = vfs::read(path);
  // Shown as every file error shows a path: bytes that are not UTF-8 replaced,
  // so that the text can go into a JSON answer unchanged.
  if (!bytes) {
    std::string shown = vfs::detail::shown(path);
    Error why = std::move(bytes.error());
    // The file access names the path in its refusals ("{path}: not a regular
    // file"); with the path as the message above it, once is enough.
    if (why.message.size() > shown.size() + 2 && why.message.starts_with(shown) &&
        std::string_view(why.message).substr(shown.size(), 2) == ": ") {
      why.message.erase(0, shown.size() + 2);
    }
    return fail(why.context(std::move(shown)));
  }
  // The bytes read are this file's own: text that decodes to itself becomes the
  // lines' buffer as it is.
  if (decodes_to_itself(*bytes)) return CfgFile{std::move(path), split_lines(std::move(*bytes))};
  return CfgFile{std::move(path), split_lines(decode_text(*bytes))};
}

std::string CfgFile::reason(const Error& read_error) {
  return read_error.cause ? read_error.cause->text() : read_error.message;
}

CfgFile CfgFile::from_bytes(const std::filesystem::path& path, std::string_view bytes) {
  // Spares the decoder's copy: the text is copied once, straight into the lines.
  if (decodes_to_itself(bytes)) return CfgFile{path, split_lines(std::string(bytes))};
  return CfgFile{path, split_lines(decode_text(bytes))};
}

std::string decode_text(std::string_view bytes) {
  if (starts_with_utf16le_mark(bytes)) return utf::decode_utf16le(bytes.substr(2));
  if (starts_with_utf8_mark(bytes)) return utf::decode_utf8_lossy(bytes.substr(3));
  return codepage::decode(bytes);
}

Lines::Lines(std::initializer_list<std::string_view> lines) {
  spans_.reserve(lines.size());
  for (std::string_view l : lines) push_back(l);
}

Lines::Lines(const std::vector<std::string>& lines) {
  spans_.reserve(lines.size());
  for (const std::string& l : lines) push_back(l);
}

void Lines::push_back(std::string_view line) {
  spans_.push_back(Span{text_.size(), line.size()});
  text_.append(line);
}

std::vector<std::string> Lines::to_strings() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (std::string_view l : *this) out.emplace_back(l);
  return out;
}

bool operator==(const Lines& a, const Lines& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool operator==(const Lines& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

Lines split_lines(std::string text) {
  Lines result;
  if (text.empty()) return result;
  result.text_ = std::move(text);
  auto& lines = result.spans_;
  const char* p = result.text_.data();
  const std::size_t n = result.text_.size();
  lines.reserve(count_lf(p, n) + 1);
  std::size_t start = 0;
  // A CR directly followed by an LF is never a line end of its own: the LF ends
  // that line, and the line stops before the CR. Every other CR or LF ends a line.
  auto next_is_lf = [&](std::size_t pos) { return pos < n && p[pos] == '\n'; };
  std::size_t i = 0;
#if defined(__SSE2__)
  // Masks of 64 bytes at a time, so that the loop over the line ends of a block
  // ends once per block rather than once per 16 bytes: with lines of a dozen
  // bytes, that loop's varying length is what the branch predictor misses most.
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  std::uint64_t cr_before = 0;  // the last byte of the previous block was a CR
  for (; i + 64 <= n; i += 64) {
    std::uint64_t lfm = 0;
    std::uint64_t crm = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
      lfm |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << (16 * k);
      crm |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))) << (16 * k);
    }
    const std::uint64_t lf_after = (lfm >> 1) | (next_is_lf(i + 64) ? std::uint64_t{1} << 63 : 0);
    const std::uint64_t paired_cr = crm & lf_after;
    const std::uint64_t lf_after_cr = lfm & ((crm << 1) | cr_before);
    cr_before = crm >> 63;
    std::uint64_t ends = lfm | (crm & ~paired_cr);
    while (ends != 0) {
      const auto bit = static_cast<unsigned>(std::countr_zero(ends));
      const std::size_t pos = i + bit;
      const std::size_t stop = pos - ((lf_after_cr >> bit) & 1);
      lines.push_back(Lines::Span{start, stop - start});
      start = pos + 1;
      ends &= ends - 1;
    }
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == '\r' && !next_is_lf(i + 1)) {
      lines.push_back(Lines::Span{start, i - start});
      start = i + 1;
    } else if (p[i] == '\n') {
      const std::size_t stop = (i > 0 && p[i - 1] == '\r') ? i - 1 : i;
      lines.push_back(Lines::Span{start, stop - start});
      start = i + 1;
    }
  }
  if (start < n) lines.push_back(Lines::Span{start, n - start});  // the last line has no line end
  return result;
}

}  // namespace ruvo_cfg
