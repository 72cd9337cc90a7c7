// What the engine's own readers ask of the file table beyond its entries.
#pragma once

#include <cstdint>

// Bytes past where a file of the runtime library's table stands; -1 when the table is
// another's or the file is no regular file (the caller then asks through the table).
int64_t bafsys_BytesLeft(void* file);
