// What the launcher shows of strangers: texts cleaned of control characters
// and runs of white space and cut to a length, names and messages checked for
// hidden characters, addresses and bad language, icons checked for their size
// and, only when an image classifier is installed, for what they show.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ruvo_serverlist::moderation {

// What a moderator thinks of an icon. Only `fine` lets an icon through.
struct Verdict {
  enum class Kind { fine, refused, unsure };
  Kind kind = Kind::unsure;
  std::string reason;  // for `refused`

  static Verdict fine() { return {Kind::fine, {}}; }
  static Verdict refused(std::string reason) { return {Kind::refused, std::move(reason)}; }
  static Verdict unsure() { return {Kind::unsure, {}}; }
  bool operator==(const Verdict&) const = default;
};

class Moderator {
 public:
  virtual ~Moderator() = default;
  // A fixed reason when the text must not be shown, otherwise none.
  [[nodiscard]] virtual std::optional<std::string> check_text(std::string_view text) const = 0;
  // The verdict on an icon's bytes (a PNG file).
  [[nodiscard]] virtual Verdict check_icon(std::string_view png) const = 0;
};

// The launcher's own moderator; it keeps no state.
class BuiltinModerator final : public Moderator {
 public:
  [[nodiscard]] std::optional<std::string> check_text(std::string_view text) const override;
  [[nodiscard]] Verdict check_icon(std::string_view png) const override;
};

// Scores a picture: RGBA with 8 bits a channel, rows one after the other
// without gaps. Higher is worse; none when it cannot tell.
class ImageClassifier {
 public:
  virtual ~ImageClassifier() = default;
  [[nodiscard]] virtual std::optional<float> score(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                   std::uint32_t height) const = 0;
};

// The process-wide classifier slot. The launcher installs none, so no icon is
// ever shown; tests install a stand-in (and none again). A check holds the
// slot's lock only while it takes its reference, so a classifier in use stays
// alive when the slot changes meanwhile.
void install_classifier(std::shared_ptr<const ImageClassifier> classifier);
[[nodiscard]] std::shared_ptr<const ImageClassifier> installed_classifier();

// Icons larger than this are refused; a score from this on is refused.
inline constexpr std::size_t kIconBytes = 262144;
inline constexpr std::uint32_t kIconSide = 128;
inline constexpr float kFlagged = 0.35F;

// Control characters (below U+0020, U+007F to U+009F) become blanks, runs of
// white space one blank, the ends lose theirs, and at most `max_chars` Unicode
// characters stay. Broken UTF-8 becomes U+FFFD first.
[[nodiscard]] std::string clean(std::string_view text, std::size_t max_chars);

struct Shown {
  std::string text;  // the cleaned text, or "[hidden]"
  bool hidden = false;
  bool operator==(const Shown&) const = default;
};
// The text cleaned to `max_chars`, or "[hidden]" when the moderator refuses
// the cleaned text (its reason is never shown).
[[nodiscard]] Shown show_text(const Moderator& moderator, std::string_view text, std::size_t max_chars);

struct Listing {
  std::string name;  // at most 48 characters, or "[hidden]"
  std::string motd;  // at most 120 characters, or "[hidden]"
  bool icon_ok = false;
  bool covered = false;  // the name or the message was hidden
};
[[nodiscard]] Listing show_listing(const Moderator& moderator, std::string_view name, std::string_view message,
                                   const std::optional<std::string>& icon);

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};
// The width and height a PNG's header announces, or none when the bytes do not
// begin like a PNG.
[[nodiscard]] std::optional<Size> png_size(std::string_view bytes);
// Whether the bytes are a PNG small enough to show: its header announces at
// most kIconSide x kIconSide (neither side 0) and it takes at most kIconBytes.
[[nodiscard]] bool small_png(std::string_view bytes);

// The size checks, then (with a classifier) the decoded pixels' score.
[[nodiscard]] Verdict icon_verdict(const ImageClassifier* classifier, std::string_view png);

// Whether the word lists find bad language in the text (whole words, after
// case folding and NFKC). Exposed for the moderator's tests.
[[nodiscard]] bool has_bad_language(std::string_view text);

}  // namespace ruvo_serverlist::moderation
