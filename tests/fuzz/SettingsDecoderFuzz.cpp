// The settings decoder: the bytes of a defaults file as start-up reads them, and the same bytes as
// the keyed archive stored under the settings key, each decoded into a settings record.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "settings/DefaultsFile.h"
#include "settings/KeyedArchive.h"
#include "settings/Settings.h"
#include "settings/SettingsC.h"

namespace {

constexpr const char* kSuffix = "0123456789abcdef0123456789abcdef";

// A file in memory that DefaultsFile reads by its path, so no run touches the disk.
class MemoryFile {
public:
    MemoryFile() : _fd(memfd_create("quorvi-fuzz-defaults", MFD_CLOEXEC)) {
        QUORVI_FUZZ_CHECK(_fd >= 0);
    }
    std::string path() const { return "/proc/self/fd/" + std::to_string(_fd); }
    void fill(const std::uint8_t* data, std::size_t size) const {
        QUORVI_FUZZ_CHECK(ftruncate(_fd, 0) == 0);
        QUORVI_FUZZ_CHECK(pwrite(_fd, data, size, 0) == static_cast<ssize_t>(size));
    }

private:
    int _fd;
};

void decodeArchive(const quorvi::Bytes& bytes) {
    std::optional<quorvi::KeyedUnarchiver> archive = quorvi::KeyedUnarchiver::fromData(bytes);
    if (!archive) {
        return;
    }
    // Each kind of read, of a key that holds another kind or nothing.
    for (const char* name : {"volume", "token", "avatar", "user_id", "repeat"}) {
        const std::string key = name + std::string(kSuffix);
        (void)archive->decodeBoolForKey(key);
        (void)archive->decodeFloatForKey(key);
        (void)archive->decodeIntegerForKey(key);
        (void)archive->decodeStringForKey(key);
        (void)archive->decodeImageForKey(key);
    }
    std::unique_ptr<quorvi::SettingsC> record = quorvi::SettingsC::initWithCoder(*archive, kSuffix);
    if (!record || record->volume() != record->volume()) {  // NaN equals nothing, itself included
        return;
    }
    // What was decoded is written back and read again unchanged.
    quorvi::KeyedArchiver archiver;
    record->encodeWithCoder(archiver, kSuffix);
    std::optional<quorvi::KeyedUnarchiver> again =
        quorvi::KeyedUnarchiver::fromData(archiver.encodedData());
    QUORVI_FUZZ_CHECK(again);
    std::unique_ptr<quorvi::SettingsC> reread = quorvi::SettingsC::initWithCoder(*again, kSuffix);
    QUORVI_FUZZ_CHECK(reread && *reread == *record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const MemoryFile file;
    file.fill(data, size);
    const quorvi::DefaultsFile::Contents contents = quorvi::DefaultsFile(file.path()).read();
    if (contents.state == quorvi::DefaultsFile::State::ok) {
        for (const auto& [name, value] : contents.values) {
            decodeArchive(value);
        }
    }
    decodeArchive(quorvi::Bytes(data, data + size));
    return 0;
}
