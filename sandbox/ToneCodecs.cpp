/*
 * Compresses the tune from toneSamples in memory, to MP3 with LAME or to Ogg Vorbis with
 * libvorbis, and returns the whole file as a string. Both functions set up an encoder, feed it
 * samples, then flush what it still holds, and keep nothing between calls. The LAME handle frees
 * itself on every way out, while the Vorbis structures are cleared by hand.
 */
#include "sandbox/ToneCodecs.h"

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "sandbox/ToneWave.h"

namespace quorvi::sandbox {

std::string toneMp3(int seconds, Mp3Framing framing) {
    std::vector<std::int16_t> tune = toneSamples(seconds);
    // Owned from the start, so each throw below still closes the encoder.
    std::unique_ptr<lame_global_flags, decltype(&lame_close)> lame(lame_init(), &lame_close);
    if (!lame) {
        throw std::runtime_error("mp3 encoder cannot start");
    }
    lame_set_num_channels(lame.get(), 1);
    lame_set_mode(lame.get(), MONO);
    lame_set_in_samplerate(lame.get(), kToneSampleRate);
    // Set to the input rate so that LAME doesn't pick another one and resample.
    lame_set_out_samplerate(lame.get(), kToneSampleRate);
    lame_set_brate(lame.get(), 24);
    lame_set_quality(lame.get(), 5);
    const bool tagged = framing == Mp3Framing::withLengthTag;
    lame_set_bWriteVbrTag(lame.get(), tagged ? 1 : 0);
    // The reservoir lets a frame keep part of its data in earlier frames, so it must be off where
    // frames are to be cut apart.
    lame_set_disable_reservoir(lame.get(), tagged ? 0 : 1);
    // Has to follow all the settings and come before the first samples.
    if (lame_init_params(lame.get()) < 0) {
        throw std::runtime_error("mp3 encoder refuses its settings");
    }

    // The encoder's own bound on what one call writes.
    std::vector<unsigned char> out(tune.size() * 5 / 4 + 7200);
    // With one channel LAME reads only the left buffer, so the tune is passed for both. Ten
    // seconds are 80,000 samples, which makes `out` 107,200 bytes.
    int written =
        lame_encode_buffer(lame.get(), tune.data(), tune.data(), static_cast<int>(tune.size()),
                           out.data(), static_cast<int>(out.size()));
    // A negative result is an error code and must be caught before the cast to size_t turns it
    // into a huge length.
    if (written < 0) {
        throw std::runtime_error("mp3 encoder failed");
    }
    std::string mp3(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(written));
    // LAME still holds the last samples. `out` can be reused because its bytes are already copied,
    // and it has at least 7200 bytes even for an empty tune.
    written = lame_encode_flush(lame.get(), out.data(), static_cast<int>(out.size()));
    if (written < 0) {
        throw std::runtime_error("mp3 encoder failed to finish");
    }
    mp3.append(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(written));

    // The first frame was kept free for the Info frame, known only now: it tells decoders the
    // exact length, without the encoder's delay and padding.
    unsigned char info[2880];
    const std::size_t infoSize = tagged ? lame_get_lametag_frame(lame.get(), info, sizeof info) : 0;
    // Replaces as many bytes as it writes, so the audio frames behind stay where they are.
    if (infoSize > 0 && infoSize <= mp3.size()) {
        mp3.replace(0, infoSize, reinterpret_cast<const char*>(info), infoSize);
    }
    return mp3;
}

// Samples become blocks, blocks become packets and packets become pages, each stage drained before
// more samples go in.
std::string toneOgg(int seconds) {
    const std::vector<std::int16_t> tune = toneSamples(seconds);

    // Each structure is set up from the one before: info, then dsp, then block.
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 1, kToneSampleRate, 0.2f) != 0) {
        // The clean-up at the end isn't reached from here, so info is cleared before throwing.
        vorbis_info_clear(&info);
        throw std::runtime_error("ogg encoder refuses its settings");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);  // a fixed serial: the same bytes every time

    std::string ogg;
    ogg_page page;
    // A page only points into the stream's own buffers, which later calls reuse, so its bytes are
    // copied at once.
    auto append = [&ogg](const ogg_page& p) {
        ogg.append(reinterpret_cast<const char*>(p.header), static_cast<std::size_t>(p.header_len));
        ogg.append(reinterpret_cast<const char*>(p.body), static_cast<std::size_t>(p.body_len));
    };

    // Vorbis requires these three headers first and in this order.
    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&stream, &identification);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    // The headers stand on pages of their own, as decoders expect.
    while (ogg_stream_flush(&stream, &page) != 0) {
        append(page);
    }

    constexpr std::size_t kChunk = 1024;
    std::size_t at = 0;
    bool ended = false;
    while (!ended) {
        // `at` never passes the end, so the subtraction can't wrap. One second (8000 samples) goes
        // in as seven chunks of 1024, one of 832 and then a 0.
        const std::size_t count = std::min(kChunk, tune.size() - at);
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (std::size_t i = 0; i < count; ++i) {
                // Vorbis takes floats from -1 to 1.
                buffer[0][i] = static_cast<float>(tune[at + i]) / 32768.0f;
            }
            at += count;
        }
        // A count of 0 tells the encoder the tune is over.
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        // One chunk may complete no block or several, hence loops at every stage.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    append(page);
                    ended = ended || ogg_page_eos(&page) != 0;
                }
            }
        }
        if (count == 0) {
            // Writes out any page still partly filled, and ends the loop even if no end-of-stream
            // page came up above.
            while (ogg_stream_flush(&stream, &page) != 0) {
                append(page);
            }
            ended = true;
        }
    }

    // Cleared in the reverse order of set-up; info goes last because dsp refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return ogg;
}

}  // namespace quorvi::sandbox
