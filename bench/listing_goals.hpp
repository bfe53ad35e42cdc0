// The goals of a content listing run as a fresh process at each size, from
// the median runs of each kind ("cat", "cold", "warm") by size: cold within
// a limit of `cat` of the files, warm at most half of it, the cold peak memory
// at most twice the warm.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "child_run.hpp"
#include "goals.hpp"

namespace bench {

using MedianRuns = std::map<std::pair<std::string, std::size_t>, ChildRun>;

inline void listing_goals(const std::string& at, const MedianRuns& medians, std::size_t size, double cold_limit) {
  const auto median = [&](const char* kind) -> std::optional<ChildRun> {
    const auto it = medians.find({kind, size});
    if (it == medians.end() || it->second.seconds <= 0) return std::nullopt;
    return it->second;
  };
  const auto ms = [](const std::optional<ChildRun>& r) {
    return r ? std::optional<double>(r->seconds * 1e3) : std::nullopt;
  };
  const auto mb = [](const std::optional<ChildRun>& r) { return r ? std::optional<double>(r->peak_mb) : std::nullopt; };
  const auto cat = median("cat"), cold = median("cold"), warm = median("warm");
  within(at + ", cold", ms(cold), ms(cat), cold_limit, "cat of the files");
  within(at + ", warm", ms(warm), ms(cat), 0.5, "cat of the files");
  within(at + ", cold peak memory", mb(cold), mb(warm), 2, "the warm peak",
         [](double v) { return fmt::format("{:.0f} MB", v); });
}

}  // namespace bench
