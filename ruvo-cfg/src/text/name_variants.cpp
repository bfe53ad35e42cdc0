#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "text/codepage_tables.hpp"
#include "ruvo_cfg/codepage.hpp"
#include "text/utf.hpp"

namespace ruvo_cfg::codepage {

namespace {

// The multi-byte targets, by the glibc character sets nearest to the WHATWG
// encodings of those names (UHC is what WHATWG calls EUC-KR, GB18030 what it
// decodes as GBK, the HKSCS-extended Big5, and Windows' Shift_JIS, which keeps
// 0x5C and 0x7E as ASCII).
constexpr std::array<const char*, 4> kMultiByteCharsets = {"UHC", "GB18030", "BIG5-HKSCS", "CP932"};

// One open converter per target and thread: a descriptor keeps shift state
// and must not be shared between threads.
class Converters {
 public:
  Converters() { handles_.fill(closed()); }
  ~Converters() {
    for (iconv_t h : handles_) {
      if (h != closed()) iconv_close(h);
    }
  }
  Converters(const Converters&) = delete;
  Converters& operator=(const Converters&) = delete;

  // The text of the bytes, or none when the target is unavailable or any byte
  // sequence is malformed (the variant would hold U+FFFD and is dropped).
  std::optional<std::string> decode(std::size_t target, std::string_view bytes) {
    iconv_t& h = handles_[target];
    if (h == closed()) {
      h = iconv_open("UTF-8", kMultiByteCharsets[target]);
      if (h == closed()) return std::nullopt;
    }
    iconv(h, nullptr, nullptr, nullptr, nullptr);
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());  // iconv's signature; the input is not written
    std::size_t in_left = bytes.size();
    char* o = out.data();
    std::size_t out_left = out.size();
    auto grow = [&] {
      const std::size_t used = static_cast<std::size_t>(o - out.data());
      out.resize(out.size() * 2);
      o = out.data() + used;
      out_left = out.size() - used;
    };
    constexpr std::size_t kFailed = static_cast<std::size_t>(-1);
    while (in_left > 0 && iconv(h, &in, &in_left, &o, &out_left) == kFailed) {
      if (errno != E2BIG) return std::nullopt;  // a malformed sequence, or one cut off at the end
      grow();
    }
    // Some converters hold back a character until they know what follows it.
    while (iconv(h, nullptr, nullptr, &o, &out_left) == kFailed) {
      if (errno != E2BIG) return std::nullopt;
      grow();
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
  }

 private:
  static iconv_t closed() { return reinterpret_cast<iconv_t>(-1); }
  std::array<iconv_t, kMultiByteCharsets.size()> handles_{};
};

Converters& converters() {
  thread_local Converters c;
  return c;
}

void add_variant(std::vector<std::string>& out, std::string_view name, std::string text) {
  if (text == name) return;
  if (text.find(utf::kReplacement) != std::string::npos) return;
  if (std::find(out.begin(), out.end(), text) != out.end()) return;
  out.push_back(std::move(text));
}

}  // namespace

std::vector<std::string> name_variants(std::string_view name) {
  if (utf::is_ascii(name)) return {};
  const std::array<const Single*, 5> sources = {&CP437, &CP852, &tables::kWindows1252, &tables::kWindows1250,
                                                &tables::kWindows1251};
  const std::array<const Single*, 6> single_targets = {&tables::kIbm866,      &tables::kWindows1251,
                                                       &tables::kWindows1250, &tables::kWindows1252,
                                                       &tables::kWindows1254, &CP437};
  std::vector<std::string> out;
  for (const Single* source : sources) {
    const std::optional<std::string> encoded = source->encode(name);
    if (!encoded) continue;
    for (const Single* target : single_targets) add_variant(out, name, target->decode(*encoded));
    for (std::size_t t = 0; t < kMultiByteCharsets.size(); ++t) {
      if (std::optional<std::string> text = converters().decode(t, *encoded)) add_variant(out, name, std::move(*text));
    }
  }
  return out;
}

}  // namespace ruvo_cfg::codepage
