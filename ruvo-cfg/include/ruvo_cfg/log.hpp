// One log hook for the libraries below the launcher core: readers of game files
// report what they skip here, and whoever runs them decides where it goes (the
// core sends it to launcher.log; tests capture it).
#pragma once

#include <functional>
#include <string_view>

namespace ruvo_cfg::log {

enum class Level { error, warn, info, debug };

// "error", "warn", "info", "debug".
std::string_view level_name(Level level);

// Receives each line: its level, the module that wrote it and the text.
using Sink = std::function<void(Level level, std::string_view target, std::string_view text)>;

// Puts `sink` in place for the whole process and answers the one it replaces.
// Without a sink, lines go to standard error as "{level} {target}: {text}".
Sink set_sink(Sink sink);

// Hands one line to the sink. Never fails; safe from any thread.
void write(Level level, std::string_view target, std::string_view text);

inline void error(std::string_view target, std::string_view text) { write(Level::error, target, text); }
inline void warn(std::string_view target, std::string_view text) { write(Level::warn, target, text); }
inline void info(std::string_view target, std::string_view text) { write(Level::info, target, text); }

}  // namespace ruvo_cfg::log
