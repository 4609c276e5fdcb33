#include "settings/BoundedCbor.h"

namespace quorvi {
namespace {

constexpr std::uint8_t kBreak = 0xff;

// Walks the items' structure once before the real decoder sees them. The decoder recurses once per
// level and trusts the counts it reads, so the walk checks both against the limits and against the
// bytes actually present.
class Walk {
public:
    explicit Walk(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}

    bool wholeInput() { return item(0) && _pos == _bytes.size(); }

private:
    struct Head {
        std::uint8_t major = 0;
        std::uint64_t argument = 0;
        bool indefinite = false;
    };

    std::size_t left() const { return _bytes.size() - _pos; }

    bool head(Head& h) {
        if (left() == 0) {
            return false;
        }
        const std::uint8_t initial = _bytes[_pos++];
        h.major = initial >> 5;
        const std::uint8_t info = initial & 0x1f;
        h.indefinite = info == 31;
        if (info < 24 || h.indefinite) {
            h.argument = h.indefinite ? 0 : info;
            return true;
        }
        if (info > 27) {
            return false;  // reserved
        }
        const std::size_t size = std::size_t(1) << (info - 24);
        if (left() < size) {
            return false;
        }
        h.argument = 0;
        for (std::size_t i = 0; i < size; ++i) {
            h.argument = h.argument << 8 | _bytes[_pos++];
        }
        return true;
    }

    bool skip(std::uint64_t length) {
        if (length > left()) {
            return false;
        }
        _pos += static_cast<std::size_t>(length);
        return true;
    }

    bool atBreak() {
        if (left() > 0 && _bytes[_pos] == kBreak) {
            ++_pos;
            return true;
        }
        return false;
    }

    // `depth` counts the arrays and maps around this item.
    bool item(int depth) {
        if (++_items > kCborMaxItems) {
            return false;
        }
        Head h;
        if (!head(h)) {
            return false;
        }
        switch (h.major) {
            case 0:
            case 1:
                return !h.indefinite;
            case 2:
            case 3:
                if (!h.indefinite) {
                    return skip(h.argument);
                }
                // Chunks of definite strings of the same type, up to a break.
                while (!atBreak()) {
                    Head chunk;
                    if (!head(chunk) || chunk.major != h.major || chunk.indefinite ||
                        !skip(chunk.argument)) {
                        return false;
                    }
                }
                return true;
            case 4:
            case 5: {
                if (depth >= kCborMaxDepth) {
                    return false;
                }
                const int per = h.major == 5 ? 2 : 1;
                if (h.indefinite) {
                    while (!atBreak()) {
                        for (int i = 0; i < per; ++i) {
                            if (!item(depth + 1)) {
                                return false;
                            }
                        }
                    }
                    return true;
                }
                // Every item takes at least one byte: a larger count cannot be true.
                if (h.argument > left() / per) {
                    return false;
                }
                for (std::uint64_t i = 0; i < h.argument * per; ++i) {
                    if (!item(depth + 1)) {
                        return false;
                    }
                }
                return true;
            }
            case 6:
                return false;  // nothing we write is tagged
            default:
                // Simple values and floats; a break outside an indefinite item is malformed.
                return !h.indefinite;
        }
    }

    std::span<const std::uint8_t> _bytes;
    std::size_t _pos = 0;
    std::size_t _items = 0;
};

}  // namespace

std::optional<nlohmann::json> decodeBoundedCbor(std::span<const std::uint8_t> bytes) {
    if (!Walk(bytes).wholeInput()) {
        return std::nullopt;
    }
    try {
        nlohmann::json value =
            nlohmann::json::from_cbor(bytes.begin(), bytes.end(),
                                      /*strict=*/true, /*allow_exceptions=*/false);
        if (value.is_discarded()) {
            return std::nullopt;
        }
        return value;
    } catch (...) {
        // The walk leaves the decoder nothing to throw over; memory can still run out.
        return std::nullopt;
    }
}

}  // namespace quorvi
