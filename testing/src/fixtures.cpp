/*
 * Gives tests a home folder, temporary folders below it and small helpers to read and write whole
 * files. The home is one value for the process without a lock, so set_test_home belongs at the
 * start, before threads or a TempDir use it.
 */
#include "ruvo_testing/fixtures.hpp"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace ruvo_testing {

namespace {
fs::path& home_slot() {
  static fs::path home;
  return home;
}
}  // namespace

void set_test_home(const fs::path& home) { home_slot() = home; }

const fs::path& test_home() {
  // Looked up on first use and then kept, so a later change of HOME has no effect.
  if (home_slot().empty()) {
    const char* h = std::getenv("HOME");
    home_slot() = h != nullptr ? fs::path(h) : fs::temp_directory_path();
  }
  return home_slot();
}

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  // The process id keeps parallel test programs apart and the counter the objects within one:
  // tmp-4242-0, then tmp-4242-1. A folder left by an earlier process with the same id is removed
  // first.
  path_ = test_home() / ("tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, std::string_view data) {
  // A bare file name has no parent, and create_directories must not be called with an empty path.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + path.string());
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const fs::path& path, const std::vector<unsigned char>& data) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::string read_file(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string bytes(std::initializer_list<unsigned> values) {
  std::string out;
  out.reserve(values.size());
  // Only the low eight bits count: 0x1FF becomes 0xFF.
  for (unsigned v : values) out.push_back(static_cast<char>(v & 0xFF));
  return out;
}

}  // namespace ruvo_testing
