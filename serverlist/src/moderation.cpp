/*
 * Decides which strange texts and icons may be shown. A text is first cleaned and cut, and the
 * moderator then judges exactly the result, which is replaced as a whole when refused. An icon
 * passes from cheap header and size checks to decoding and scoring, and anything short of a clear
 * "fine" keeps it hidden. The only shared state is the classifier slot behind a reader-writer
 * lock; each icon check takes its own reference from it.
 */
#include "ruvo_serverlist/moderation.hpp"

#include <cmath>
#include <mutex>
#include <shared_mutex>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "png_pixels.hpp"
#include "utf8_points.hpp"

namespace ruvo_serverlist::moderation {

namespace {

struct ClassifierSlot {
  std::shared_mutex lock;
  std::shared_ptr<const ImageClassifier> classifier;
};

ClassifierSlot& slot() {
  static ClassifierSlot s;
  return s;
}

bool white(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0; }

bool control(UChar32 c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Characters that hide text or turn its direction: never in a name or message.
bool hiding(UChar32 c) {
  return control(c) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

// Finds the first and the last character that is not white space: " ab " gives the offsets 1 and
// 3. The result points into `text`, which must outlive it.
std::string_view trim_white(std::string_view text) {
  std::size_t from = 0;
  std::size_t to = text.size();
  bool seen = false;
  detail::for_each_point(text, [&](UChar32 c, std::size_t begin, std::size_t end) {
    if (white(c)) return;
    if (!seen) from = begin;
    seen = true;
    to = end;
  });
  return seen ? text.substr(from, to - from) : std::string_view();
}

// The root locale keeps the result the same on every system; under Turkish rules the "I" of
// "DISCORD.GG" would become a dotless i and the search would miss it.
std::string lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// The caller makes sure that four bytes follow `at`. Each goes through unsigned char first, or a
// byte from 0x80 up could be sign-extended and spoil the higher bits.
std::uint32_t big_endian(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

}  // namespace

void install_classifier(std::shared_ptr<const ImageClassifier> classifier) {
  std::unique_lock hold(slot().lock);
  slot().classifier = std::move(classifier);
}

std::shared_ptr<const ImageClassifier> installed_classifier() {
  std::shared_lock hold(slot().lock);
  return slot().classifier;
}

std::string clean(std::string_view text, std::size_t max_chars) {
  std::string out;
  std::size_t chars = 0;
  bool blank = false;
  bool full = false;
  detail::for_each_point(text, [&](UChar32 c, std::size_t, std::size_t) {
    // The walk goes on to the end of the text, so this flag makes it ignore the rest.
    if (full) return;
    if (control(c)) c = ' ';
    if (white(c)) {
      // A blank is only noted here and written once a visible character follows, which drops
      // blanks at both ends. With a limit of 3, "  a\t\n b " gives "a b"; with a limit of 2 it
      // gives "a".
      blank = !out.empty();
      return;
    }
    if (blank) {
      // A blank in the last place would be dropped at the end anyway.
      if (chars + 1 >= max_chars) {
        full = true;
        return;
      }
      out.push_back(' ');
      ++chars;
      blank = false;
    }
    if (chars >= max_chars) {
      full = true;
      return;
    }
    detail::append_point(out, c);
    ++chars;
  });
  return out;
}

Shown show_text(const Moderator& moderator, std::string_view text, std::size_t max_chars) {
  std::string cleaned = clean(text, max_chars);
  // Checked after cleaning, so a word cut off by the limit does not count. Zero-width characters
  // are not white space, survive the cleaning and are caught here.
  if (moderator.check_text(cleaned)) return {"[hidden]", true};
  return {std::move(cleaned), false};
}

Listing show_listing(const Moderator& moderator, std::string_view name, std::string_view message,
                     const std::optional<std::string>& icon) {
  Shown shown_name = show_text(moderator, name, 48);
  Shown shown_motd = show_text(moderator, message, 120);
  Listing listing;
  listing.name = std::move(shown_name.text);
  listing.motd = std::move(shown_motd.text);
  // An unsure verdict hides the icon just like a refusal, and neither sets `covered`.
  listing.icon_ok = icon && moderator.check_icon(*icon).kind == Verdict::Kind::fine;
  listing.covered = shown_name.hidden || shown_motd.hidden;
  return listing;
}

std::optional<std::string> BuiltinModerator::check_text(std::string_view text) const {
  const std::string_view trimmed = trim_white(text);
  bool hidden = false;
  detail::for_each_point(trimmed, [&](UChar32 c, std::size_t, std::size_t) { hidden = hidden || hiding(c); });
  // Comes before the address search, which compares plain bytes and would miss an address with an
  // invisible character inside.
  if (hidden) return "hidden or control characters";
  const std::string lowered = lower(trimmed);
  for (std::string_view address : {"http:", "https:", "www.", "discord.gg", "t.me/"}) {
    if (lowered.find(address) != std::string::npos) return "an address";
  }
  if (has_bad_language(trimmed)) return "inappropriate language";
  return std::nullopt;
}

Verdict BuiltinModerator::check_icon(std::string_view png) const {
  // This local reference keeps the classifier alive while icon_verdict uses the bare pointer.
  const std::shared_ptr<const ImageClassifier> classifier = installed_classifier();
  return icon_verdict(classifier.get(), png);
}

std::optional<Size> png_size(std::string_view bytes) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  // The 24 bytes cover the signature, the first chunk's length and type, and the width and height
  // at 16 and 20, so both reads below stay in range.
  if (bytes.size() < 24 || bytes.substr(0, 8) != kSignature || bytes.substr(12, 4) != "IHDR") return std::nullopt;
  return Size{big_endian(bytes, 16), big_endian(bytes, 20)};
}

bool small_png(std::string_view bytes) {
  const std::optional<Size> size = png_size(bytes);
  return size && bytes.size() <= kIconBytes && size->width != 0 && size->height != 0 && size->width <= kIconSide &&
         size->height <= kIconSide;
}

Verdict icon_verdict(const ImageClassifier* classifier, std::string_view png) {
  if (!png_size(png)) return Verdict::refused("not a PNG");
  // Must precede decoding: it holds the announced picture to 128x128, which is 65536 bytes of
  // RGBA.
  if (!small_png(png)) return Verdict::refused("too big (at most 128x128 and 256 KB)");
  if (classifier == nullptr) return Verdict::unsure();
  const std::optional<detail::Pixels> pixels = detail::decode_png(png);
  if (!pixels) return Verdict::refused("not a readable PNG");
  const std::optional<float> score = classifier->score(pixels->rgba, pixels->width, pixels->height);
  if (!score) return Verdict::unsure();
  // A score of 0.35 is refused, 0.34 is fine. NaN fails this comparison and, like negative
  // infinity, ends as unsure below; positive infinity is refused here.
  if (*score >= kFlagged) return Verdict::refused("flagged by the image check");
  if (!std::isfinite(*score)) return Verdict::unsure();
  return Verdict::fine();
}

}  // namespace ruvo_serverlist::moderation
