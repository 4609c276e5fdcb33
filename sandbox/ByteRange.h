#pragma once

#include <cstddef>
#include <string_view>

namespace quorvi::sandbox {

// What to send for a Range header against a body of a given size.
struct ByteRange {
    enum class Kind {
        Whole,          // 200: no Range, or one we may ignore (several ranges, another unit)
        Partial,        // 206: `length` bytes from `offset`
        Unsatisfiable,  // 416: the range starts past the end
    };
    Kind kind = Kind::Whole;
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Resolves one "bytes=first-last", "bytes=first-" or "bytes=-suffix" against `size` bytes. An
// empty header means none was sent. A last position past the end is cut to the end.
ByteRange resolveByteRange(std::string_view header, std::size_t size);

}  // namespace quorvi::sandbox
