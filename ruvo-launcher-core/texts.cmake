# Writes the interface texts into a source file: cmake -DTEXTS=dir -DOUT=file -P texts.cmake
# The reference is texts/reference.txt; every other texts/<code>.txt is the catalog of that language.
file(GLOB catalogs ${TEXTS}/*.txt)
list(REMOVE_ITEM catalogs ${TEXTS}/reference.txt)
list(SORT catalogs)
file(READ ${TEXTS}/reference.txt reference)
set(body "")
foreach(catalog ${catalogs})
  get_filename_component(code ${catalog} NAME_WE)
  file(READ ${catalog} text)
  string(APPEND body "      {\"${code}\", R\"texts(${text})texts\"},\n")
endforeach()
file(WRITE ${OUT}.new "// Written by ruvo-launcher-core/texts.cmake from ruvo-launcher-core/texts; do not edit.
#include \"ruvo_launcher_lib/base/i18n.hpp\"

namespace ruvo_launcher_lib {

const TextSource& builtin_texts() {
  static const TextSource source{R\"texts(${reference})texts\", {
${body}  }};
  return source;
}

}  // namespace ruvo_launcher_lib
")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
