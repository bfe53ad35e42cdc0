// Game text files: bytes decoded once (byte-order mark or code-page detection)
// and split into lines. Every game-format reader sees only these lines.
#pragma once

#include <cstdint>
#include <compare>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "ruvo_cfg/error.hpp"

namespace ruvo_cfg {

// The result of code-page detection; one byte, kept by writers that write a
// file back in the code page it was found in.
enum class CodePage : std::uint8_t { Utf8, Windows1250, Windows1251, Windows1252 };

// The lines of a decoded text, held as one buffer and the bounds of each line,
// so that splitting a large file costs one copy and no allocation per line.
class Lines {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    iterator() = default;
    iterator(const Lines* owner, std::size_t i) : owner_(owner), i_(i) {}
    std::string_view operator*() const { return (*owner_)[i_]; }
    std::string_view operator[](difference_type n) const { return (*owner_)[i_ + static_cast<std::size_t>(n)]; }
    iterator& operator++() { ++i_; return *this; }
    iterator operator++(int) { iterator t = *this; ++i_; return t; }
    iterator& operator--() { --i_; return *this; }
    iterator operator--(int) { iterator t = *this; --i_; return t; }
    iterator& operator+=(difference_type n) { i_ += static_cast<std::size_t>(n); return *this; }
    iterator& operator-=(difference_type n) { i_ -= static_cast<std::size_t>(n); return *this; }
    friend iterator operator+(iterator a, difference_type n) { return a += n; }
    friend iterator operator+(difference_type n, iterator a) { return a += n; }
    friend iterator operator-(iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(iterator a, iterator b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(iterator a, iterator b) { return a.i_ == b.i_; }
    friend auto operator<=>(iterator a, iterator b) { return a.i_ <=> b.i_; }

   private:
    const Lines* owner_ = nullptr;
    std::size_t i_ = 0;
  };

  Lines() = default;
  Lines(std::initializer_list<std::string_view> lines);
  explicit Lines(const std::vector<std::string>& lines);

  [[nodiscard]] std::size_t size() const { return spans_.size(); }
  [[nodiscard]] bool empty() const { return spans_.empty(); }
  std::string_view operator[](std::size_t i) const {
    return std::string_view(text_.data() + spans_[i].begin, spans_[i].size);
  }
  [[nodiscard]] iterator begin() const { return iterator(this, 0); }
  [[nodiscard]] iterator end() const { return iterator(this, spans_.size()); }

  void push_back(std::string_view line);
  [[nodiscard]] std::vector<std::string> to_strings() const;

  friend bool operator==(const Lines& a, const Lines& b);
  friend bool operator==(const Lines& a, const std::vector<std::string>& b);

  struct Span {
    std::size_t begin;
    std::size_t size;
  };

 private:
  friend Lines split_lines(std::string text);
  std::string text_;
  std::vector<Span> spans_;
};

// One game text file: the path as asked for and its decoded lines (no line ends).
struct CfgFile {
  std::filesystem::path path;
  Lines lines;

  // Reads through the layered file access, then decodes and splits. The error's
  // message is the path as given; its cause is the reason alone (the file
  // access's own "{path}: " taken off, so the text names the path once). Taken
  // by value, so that a path made for the call moves into the file rather than
  // being copied.
  static Result<CfgFile> read(std::filesystem::path path);
  // Decodes and splits; never fails.
  static CfgFile from_bytes(const std::filesystem::path& path, std::string_view bytes);
  // The reason of a `read` error without its path, for a message that names
  // the path itself ("{path} cannot be read ({reason})").
  static std::string reason(const Error& read_error);
};

// One code point appended as UTF-8 (the caller hands a scalar value).
void append_utf8(std::string& out, char32_t cp);

// Bytes to UTF-8 text, honouring a UTF-16LE or UTF-8 byte-order mark; never fails.
std::string decode_text(std::string_view bytes);

// The lines of a text: LF, CR and CRLF end lines; a last empty line is dropped.
Lines split_lines(std::string text);
inline Lines split_lines(std::string_view text) { return split_lines(std::string(text)); }
inline Lines split_lines(const char* text) { return split_lines(std::string(text)); }

}  // namespace ruvo_cfg
