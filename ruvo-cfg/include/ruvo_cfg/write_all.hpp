// Writing a whole buffer to a descriptor.
#pragma once

#include <string_view>

#include "ruvo_cfg/error.hpp"

namespace ruvo_cfg {

// Writes every byte, going on after short writes and interrupted calls. The
// error is the system's (a write that makes no progress reads as EIO); callers
// add the file's name as its context.
Result<void> write_all(int fd, std::string_view bytes);

}  // namespace ruvo_cfg
