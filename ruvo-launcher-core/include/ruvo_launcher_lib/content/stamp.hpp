// Stamps: 64-bit hashes over paths, modification times, sizes and folder
// listings, which tell whether the files a cached value came from changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace ruvo_launcher_lib::index {

namespace fs = std::filesystem;

// SipHash with C compression and D finalisation rounds over a byte stream:
// feeding pieces one after another equals feeding their concatenation.
template <int C, int D>
class SipHasher {
 public:
  explicit SipHasher(std::uint64_t k0 = 0, std::uint64_t k1 = 0)
      : v0_(k0 ^ 0x736f6d6570736575ULL),
        v1_(k1 ^ 0x646f72616e646f6dULL),
        v2_(k0 ^ 0x6c7967656e657261ULL),
        v3_(k1 ^ 0x7465646279746573ULL) {}

  void write(std::string_view bytes) {
    length_ += bytes.size();
    for (unsigned char b : bytes) {
      tail_ |= static_cast<std::uint64_t>(b) << (8 * tail_len_);
      if (++tail_len_ == 8) {
        compress(tail_);
        tail_ = 0;
        tail_len_ = 0;
      }
    }
  }
  void write_u64(std::uint64_t v) {
    char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(v >> (8 * i));
    write(std::string_view(b, 8));
  }
  void write_u32(std::uint32_t v) {
    char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
    write(std::string_view(b, 4));
  }
  void write_i64(std::int64_t v) { write_u64(static_cast<std::uint64_t>(v)); }
  // A text: its bytes, then 0xFF, so that "ab","c" and "a","bc" differ.
  void write_str(std::string_view text) {
    write(text);
    write(std::string_view("\xFF", 1));
  }
  // A path: its components' bytes (empty ones, and "." after a separator,
  // dropped), then a count of them, so that equal paths hash equally however
  // they are spelled.
  void write_path(const fs::path& p) {
    std::string_view s = p.native();
    std::uint64_t count = 0;
    std::size_t start = 0;
    auto piece = [&](std::size_t end) {
      if (end > start) {
        write(s.substr(start, end - start));
        count = rotr2(count + (end - start));
      }
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] != '/') continue;
      piece(i);
      start = i + 1;
      const std::string_view after = s.substr(start);
      if (after == "." || after.starts_with("./")) start += 1;
    }
    piece(s.size());
    write_u64(count);
  }

  [[nodiscard]] std::uint64_t finish() const {
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    const std::uint64_t b = (static_cast<std::uint64_t>(length_) << 56) | tail_;
    v3 ^= b;
    for (int i = 0; i < C; ++i) round(v0, v1, v2, v3);
    v0 ^= b;
    v2 ^= 0xff;
    for (int i = 0; i < D; ++i) round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
  static std::uint64_t rotr2(std::uint64_t x) { return (x >> 2) | (x << 62); }
  static void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  void compress(std::uint64_t m) {
    v3_ ^= m;
    for (int i = 0; i < C; ++i) round(v0_, v1_, v2_, v3_);
    v0_ ^= m;
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;
  unsigned tail_len_ = 0;
  std::uint64_t length_ = 0;
};

// The hash every stamp uses: SipHash-1-3 with both key words zero.
using StampHasher = SipHasher<1, 3>;

// Modification time in nanoseconds since 1970 (of the archive file for a path
// inside a mounted archive); 0 when unknown.
std::uint64_t mtime_ns(const fs::path& path);

// Each path and its modification time.
std::uint64_t deps_stamp(std::span<const fs::path> paths);
// Each path with the time and size of its file (or of the archive holding it).
std::uint64_t files_stamp(std::span<const fs::path> paths);
// Each folder's path and time, and the name, time and size of every entry.
std::uint64_t folder_stamp(std::span<const fs::path> folders);
// A stamp of the pair.
std::uint64_t combine(std::uint64_t a, std::uint64_t b);

}  // namespace ruvo_launcher_lib::index
