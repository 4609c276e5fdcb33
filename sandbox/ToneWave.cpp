/*
 * Computes the tune as 16-bit samples and can wrap them in a WAV file. toneSamples depends on
 * nothing but the number of seconds, and toneWav calls it and puts a 44-byte header in front. All
 * numbers go out through putLittleEndian, so the machine's own byte order doesn't matter.
 */
#include "sandbox/ToneWave.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace quorvi::sandbox {
namespace {

// Lowest byte first: 8000 (0x1F40) in four bytes is 40 1F 00 00.
void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// A major pentatonic run up and back down, in hertz.
constexpr std::array<double, 8> kNotes{392.0, 440.0, 494.0, 587.0, 659.0, 587.0, 494.0, 440.0};
// 4000 samples a note, so the eight notes repeat every four seconds.
constexpr int kNoteSamples = kToneSampleRate / 2;
constexpr int kFadeSamples = kToneSampleRate / 100;  // 10 ms, so note changes do not click
// Peaks near 9830, so the rounded samples always fit 16 bits.
constexpr double kAmplitude = 0.3 * 32767;

}  // namespace

// A negative length counts as 0 and gives no samples.
std::vector<std::int16_t> toneSamples(int seconds) {
    const std::uint32_t samples =
        static_cast<std::uint32_t>(seconds < 0 ? 0 : seconds) * kToneSampleRate;
    std::vector<std::int16_t> tune;
    tune.reserve(samples);
    double phase = 0;
    for (std::uint32_t i = 0; i < samples; ++i) {
        const int inNote = static_cast<int>(i % kNoteSamples);
        // Sample 18,000 falls in note 4 (18,000 / 4000), which is 659 Hz.
        const double frequency = kNotes[(i / kNoteSamples) % kNotes.size()];
        // Distance to the nearer end of the note: 0 at its first and last sample, which are
        // silent, and 40 gives half the volume.
        const int edge = std::min(inNote, kNoteSamples - 1 - inNote);
        const double envelope =
            edge < kFadeSamples ? static_cast<double>(edge) / kFadeSamples : 1.0;
        // The phase is carried over from note to note; working it out afresh from i would make the
        // wave jump where the frequency changes.
        phase += 2 * std::numbers::pi * frequency / kToneSampleRate;
        // One subtraction is enough, as a step is far below a full turn.
        if (phase > 2 * std::numbers::pi) {
            phase -= 2 * std::numbers::pi;
        }
        tune.push_back(
            static_cast<std::int16_t>(std::lround(kAmplitude * envelope * std::sin(phase))));
    }
    return tune;
}

std::string toneWav(int seconds) {
    const std::vector<std::int16_t> tune = toneSamples(seconds);
    const auto samples = static_cast<std::uint32_t>(tune.size());
    const std::uint32_t dataBytes = samples * 2;

    std::string wav;
    wav.reserve(44 + dataBytes);
    wav += "RIFF";
    // The size leaves out the first 8 bytes: one second has 16,000 data bytes, so this is 16,036
    // in a file of 16,044.
    putLittleEndian(wav, 36 + dataBytes, 4);
    wav += "WAVEfmt ";
    putLittleEndian(wav, 16, 4);                   // format chunk size
    putLittleEndian(wav, 1, 2);                    // PCM
    putLittleEndian(wav, 1, 2);                    // mono
    putLittleEndian(wav, kToneSampleRate, 4);      // sample rate
    putLittleEndian(wav, kToneSampleRate * 2, 4);  // bytes per second
    putLittleEndian(wav, 2, 2);                    // bytes per frame
    putLittleEndian(wav, 16, 2);                   // bits per sample
    wav += "data";
    putLittleEndian(wav, dataBytes, 4);

    for (std::int16_t sample : tune) {
        // The cast keeps the bits of a negative sample: -2 is written as FE FF.
        putLittleEndian(wav, static_cast<std::uint16_t>(sample), 2);
    }
    return wav;
}

}  // namespace quorvi::sandbox
