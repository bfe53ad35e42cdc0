// Any bytes as the mods registry file. Loading never crashes; a file that
// reads is written back and reads the same; one that does not read is kept
// aside byte for byte and never overwritten.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "ruvo_launcher_lib/install/mods.hpp"

namespace {

namespace fs = std::filesystem;
namespace mods = ruvo_launcher_lib::mods;

// Set once in LLVMFuzzerInitialize and shared by all inputs of this process; its content is
// cleared at the start of each one.
fs::path root;

// Runs at exit, where an exception would end in std::terminate, so errors go into ec and are
// ignored.
void remove_root() {
  std::error_code ec;
  fs::remove_all(root, ec);
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Order counts: mods are compared position by position, so the same mods in another order are not
// the same registry.
bool same(const mods::Registry& a, const mods::Registry& b) {
  if (a.mods.size() != b.mods.size()) return false;
  for (std::size_t i = 0; i < a.mods.size(); ++i) {
    const mods::Mod& x = a.mods[i];
    const mods::Mod& y = b.mods[i];
    if (x.id != y.id || x.name != y.name || x.paths != y.paths || x.enabled != y.enabled ||
        x.installed != y.installed) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "fuzz-mods-XXXXXX").string();
  // mkdtemp writes the final name over the X characters in place, so pattern must be writable and
  // is copied into root only afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  root = pattern;
  std::atexit(remove_root);
  ::setenv("HOME", root.c_str(), 1);
  fs::create_directories(root / "C" / "Mods");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path content = root / "C";
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Files kept aside for an earlier input would otherwise still be there and be compared with the
  // present bytes.
  for (const auto& e : fs::directory_iterator(content / "Mods")) fs::remove_all(e.path());
  // The stream is a temporary, closed and flushed at the end of this statement, so load() sees all
  // the bytes.
  std::ofstream(mods::registry_file(content), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));

  const mods::Registry first = mods::load(content);
  // Whether the file is still in its place after load() tells the two outcomes apart: present
  // means it was read, absent means it was moved aside.
  if (fs::exists(mods::registry_file(content))) {
    if (!mods::save(content, first)) std::abort();
    if (!same(mods::load(content), first)) std::abort();
    return 0;
  }
  // An unreadable file must give an empty registry, not the part that was read before the error.
  if (!first.mods.empty()) std::abort();
  bool kept = false;
  for (const auto& e : fs::directory_iterator(content / "Mods")) {
    if (e.path().filename().string().starts_with(".mods.json.unreadable-")) kept = slurp(e.path()) == bytes;
  }
  if (!kept) std::abort();
  return 0;
}
