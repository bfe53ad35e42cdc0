// The content catalog's listing records, where the content index and its
// callers have always found them; they live in the catalog.
#pragma once

#include "ruvo_launcher_lib/catalog/catalog_records.hpp"
