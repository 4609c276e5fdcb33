/*
 * Builds a PNG in memory from an RGB picture: the signature, then the header, one chunk of pixel
 * data and the closing chunk. The rows are laid out one after another, each behind a filter byte,
 * and compressed by zlib in one call. Each chunk is framed with its length and checksum as it is
 * appended, so the output grows strictly in file order.
 */
#include "sandbox/PngImage.h"

#include <zlib.h>

#include <stdexcept>

namespace quorvi::sandbox {
namespace {

void putBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xff));
    }
}

// The length counts the data alone, while the checksum covers the type and the data together.
void putChunk(std::string& png, const char (&type)[5], const std::string& data) {
    putBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    auto crc =
        ::crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    putBigEndian(png, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::string encodePng(const RgbImage& image, PngPacking packing) {
    std::string header;
    putBigEndian(header, static_cast<std::uint32_t>(image.width));
    putBigEndian(header, static_cast<std::uint32_t>(image.height));
    header +=
        std::string{8, 2, 0, 0, 0};  // 8 bits per channel, RGB, deflate, no filter, no interlace

    // Every row starts with its filter type: 0, none.
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
    std::string raw;
    // A picture 2 wide and 2 high has rows of 6 bytes and so 14 raw bytes.
    raw.reserve((rowBytes + 1) * image.height);
    for (int y = 0; y < image.height; ++y) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(image.pixels.data()) + y * rowBytes, rowBytes);
    }
    // On entry to compress2 this is the room available, on return the bytes really written; the
    // resize below drops the unused tail.
    uLongf packedSize = ::compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (::compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                    reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                    packing == PngPacking::fast ? Z_BEST_SPEED : Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("cannot compress a picture");
    }
    packed.resize(packedSize);

    std::string png = "\x89PNG\r\n\x1a\n";
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", {});
    return png;
}

}  // namespace quorvi::sandbox
