#include "sandbox/ByteRange.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvi::sandbox {
namespace {

using Kind = ByteRange::Kind;

struct RangeCase {
    std::string header;
    std::size_t size;
    Kind kind;
    std::size_t offset = 0;
    std::size_t length = 0;
};

TEST(ByteRange, ResolvesAgainstTheBodySize) {
    const RangeCase cases[] = {
        {"", 100, Kind::Whole},
        {"bytes=0-9", 100, Kind::Partial, 0, 10},
        {"bytes=0-", 100, Kind::Partial, 0, 100},
        {"bytes=40-59", 100, Kind::Partial, 40, 20},
        {"bytes=99-99", 100, Kind::Partial, 99, 1},
        // The last position may lie past the end: cut to the end.
        {"bytes=90-5000", 100, Kind::Partial, 90, 10},
        {"bytes=-5", 100, Kind::Partial, 95, 5},
        {"bytes=-500", 100, Kind::Partial, 0, 100},
        // Starting at or past the end cannot be satisfied.
        {"bytes=100-", 100, Kind::Unsatisfiable},
        {"bytes=100-200", 100, Kind::Unsatisfiable},
        {"bytes=-0", 100, Kind::Unsatisfiable},
        {"bytes=0-", 0, Kind::Unsatisfiable},
        {"bytes=-3", 0, Kind::Unsatisfiable},
        // What is not one valid byte range is ignored: the whole body goes out.
        {"bytes=9-5", 100, Kind::Whole},
        {"bytes=0-1,5-6", 100, Kind::Whole},
        {"items=0-9", 100, Kind::Whole},
        {"bytes=a-9", 100, Kind::Whole},
        {"bytes=-", 100, Kind::Whole},
        {"bytes=+1-9", 100, Kind::Whole},
        {"bytes=0-99999999999999999999999", 100, Kind::Whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("Range: \"" + c.header + "\" over " + std::to_string(c.size) + " bytes");
        auto range = resolveByteRange(c.header, c.size);
        EXPECT_EQ(range.kind, c.kind);
        if (c.kind == Kind::Partial) {
            EXPECT_EQ(range.offset, c.offset);
            EXPECT_EQ(range.length, c.length);
        }
    }
}

}  // namespace
}  // namespace quorvi::sandbox
