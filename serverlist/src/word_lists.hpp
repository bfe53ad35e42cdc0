// The moderator's word lists, built into the program from serverlist/words/.
#pragma once

#include <span>
#include <string_view>

namespace ruvo_serverlist::moderation::detail {

struct WordList {
  std::string_view category;  // the file's name without ".txt"
  std::string_view text;      // the file as written
};

std::span<const WordList> word_lists();

}  // namespace ruvo_serverlist::moderation::detail
