/*
 * Path work on plain text, without touching the disk. Filesystem paths enter through path_key,
 * which drops empty and "." parts so that comparisons can be made on strings; the helpers that
 * test, climb or split a path expect that form. Written game paths come in through
 * windows_components instead, which splits on both separators and leaves ".." for the caller to
 * resolve. Nothing here keeps state between calls, but several results are views, so the text
 * behind them must outlive them.
 */
#include "vfs/content_paths.hpp"

#include <algorithm>

#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "text/utf.hpp"

namespace ruvo_cfg {

namespace detail {

std::vector<std::string_view> path_parts(std::string_view native) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  if (!native.empty() && native.front() == '/') {
    parts.emplace_back("/");
    i = 1;
  }
  // The bound is <= because a trailing separator leaves i equal to the size, where substr still
  // gives an empty part to drop. "/a//b/" yields "/", "a" and "b".
  while (i <= native.size()) {
    std::size_t end = native.find('/', i);
    if (end == std::string_view::npos) end = native.size();
    const std::string_view part = native.substr(i, end - i);
    if (!part.empty() && part != ".") parts.push_back(part);
    i = end + 1;
  }
  return parts;
}

namespace {

// Already free of empty and "." parts and of a trailing separator.
bool is_normal(std::string_view s) {
  if (s.empty() || s == "/") return true;
  if (s.back() == '/') return false;
  std::size_t i = s.front() == '/' ? 1 : 0;
  while (i <= s.size()) {
    std::size_t end = s.find('/', i);
    if (end == std::string_view::npos) end = s.size();
    const std::string_view part = s.substr(i, end - i);
    if (part.empty() || part == ".") return false;
    i = end + 1;
  }
  return true;
}

}  // namespace

// The result may point into either argument, so both must stay alive and unchanged while it is
// used, and two results held together need two scratch strings. ".." stays an ordinary name:
// "a/../b" is not shortened to "b".
std::string_view path_key(const fs::path& path, std::string& scratch) {
  const std::string& native = path.native();
  if (is_normal(native)) return native;
  scratch.clear();
  for (std::string_view part : path_parts(native)) {
    if (part == "/") {
      scratch.push_back('/');  // only ever the first part
    } else {
      push_name(scratch, part);
    }
  }
  return scratch;
}

std::string normal(const fs::path& path) {
  std::string scratch;
  return std::string(path_key(path, scratch));
}

void push_name(std::string& path, std::string_view name) {
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name.data(), name.size());
}

void pop_name(std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    path.clear();
  } else {
    // "/a" has its last slash at 0 and keeps it, giving "/"; "/a/b" is cut at 2, giving "/a".
    path.resize(slash == 0 ? 1 : slash);
  }
}

bool holds(std::string_view root, std::string_view path) {
  if (!path.starts_with(root)) return false;
  if (path.size() == root.size()) return true;
  if (root.empty()) return path.front() != '/';  // the relative root "" holds relative paths only
  // A shared prefix is not enough: "/ab" starts with "/a" but has 'b' where a separator must
  // follow. A root such as "/" has already matched its separator.
  return root.back() == '/' || path[root.size()] == '/';
}

std::size_t owner_index(std::string_view path, std::span<const std::string> roots) {
  std::size_t best = std::string_view::npos;
  std::size_t best_depth = 0;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (!holds(roots[i], path)) continue;
    // Slashes plus one: "" is 0, "/" is 1, "/a" is 2 and "/a/b" is 3. Without the extra one "/"
    // and "/a" would tie.
    const auto depth = static_cast<std::size_t>(std::count(roots[i].begin(), roots[i].end(), '/')) +
                       (roots[i].empty() || roots[i] == "/" ? 0 : 1);
    // Later roots win ties, so >= rather than >.
    if (best == std::string_view::npos || depth >= best_depth) {
      best = i;
      best_depth = depth;
    }
  }
  return best;
}

std::vector<std::string_view> names_below(std::string_view path, std::string_view root) {
  std::string_view rest = path.substr(std::min(root.size(), path.size()));
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  std::vector<std::string_view> names;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    names.push_back(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return names;
}

std::vector<std::string> text_names_below(std::string_view path, std::string_view root) {
  std::vector<std::string> names;
  for (const std::string_view name : names_below(path, root)) names.push_back(utf::decode_utf8_lossy(name));
  return names;
}

}  // namespace detail

bool paths_equal(const fs::path& a, const fs::path& b) {
  std::string sa;
  std::string sb;
  return detail::path_key(a, sa) == detail::path_key(b, sb);
}

std::string path_key_text(const fs::path& path) { return detail::normal(path); }

std::string path_text(const fs::path& path) { return utf::decode_utf8_lossy(path.native()); }

const fs::path* owner_root(const fs::path& path, std::span<const fs::path> roots) {
  std::vector<std::string> keys;
  keys.reserve(roots.size());
  for (const fs::path& root : roots) keys.push_back(detail::normal(root));
  const std::size_t owner = detail::owner_index(detail::normal(path), keys);
  // Keys and roots share their order, so the index fits both. The pointer leads into the caller's
  // span, not into a copy.
  return owner == std::string_view::npos ? nullptr : &roots[owner];
}

std::vector<std::string_view> windows_components(std::string_view game_path) {
  const std::string_view text = trim_white_space(game_path);
  std::vector<std::string_view> out;
  const std::size_t last_separator = text.find_last_of("/\\");
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t end = text.find_first_of("/\\", i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(i, end - i);
    // With a trailing separator the last piece is the empty one, so the "maps." of "maps.\" counts
    // as a folder.
    const bool last = last_separator == std::string_view::npos || i > last_separator;
    i = end + 1;

    if (piece.empty() || piece == ".") continue;
    if (piece.find(':') != std::string_view::npos) continue;  // drive letters such as "C:"
    // This must precede the test for pieces of only dots and blanks, which would drop "..".
    if (piece == "..") {
      out.push_back(piece);
      continue;
    }
    if (piece.find_first_not_of(". ") == std::string_view::npos) continue;
    if (last) {
      // Windows ignores trailing dots and blanks of a file name.
      piece.remove_suffix(piece.size() - (piece.find_last_not_of(". ") + 1));
    } else if (piece.back() == '.') {
      // A folder name loses one dot at most and keeps its blanks: "maps.." becomes "maps.".
      piece.remove_suffix(1);
    }
    if (!piece.empty()) out.push_back(piece);
  }
  return out;
}

}  // namespace ruvo_cfg
