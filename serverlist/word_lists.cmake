# Writes the moderator's word lists into a source file: cmake -DWORDS=dir -DOUT=file -P word_lists.cmake
file(GLOB lists ${WORDS}/*.txt)
list(REMOVE_ITEM lists ${WORDS}/README.txt)
list(SORT lists)
set(body "")
foreach(list ${lists})
  get_filename_component(category ${list} NAME_WE)
  file(READ ${list} text)
  string(APPEND body "    {\"${category}\", R\"words(${text})words\"},\n")
endforeach()
file(WRITE ${OUT}.new "// Written by serverlist/word_lists.cmake from serverlist/words; do not edit.
#include \"word_lists.hpp\"

namespace ruvo_serverlist::moderation::detail {

namespace {
constexpr WordList kLists[] = {
${body}};
}  // namespace

std::span<const WordList> word_lists() { return kLists; }

}  // namespace ruvo_serverlist::moderation::detail
")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
