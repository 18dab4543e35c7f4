/*
 * Builds sound files and signals in memory, so that tests need no files on disk. Tone, Silence and
 * Concat produce interleaved 16-bit samples, which EncodeOgg passes through libvorbis and libogg
 * and MakeWave wraps in RIFF chunks. In EncodeOgg the three header packets go out first, then
 * blocks of audio become packets and packets become pages appended to the result.
 */
#include "common/OggFixtures.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace zuv::test {

std::string EncodeOgg(const std::vector<int16_t>& samples, int rate, int channels,
                      const std::vector<std::string>& comments, float quality) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) throw std::runtime_error("vorbis_encode_init_vbr");
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const std::string& c : comments) vorbis_comment_add(&vc, c.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 12345);
    std::string out;
    ogg_page og;
    ogg_packet op;
    // With force a partly filled page is written too; without it libogg holds packets back until a
    // page is worth sending.
    auto flushPages = [&](bool force) {
        while (force ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
            out.append(reinterpret_cast<const char*>(og.header), size_t(og.header_len));
            out.append(reinterpret_cast<const char*>(og.body), size_t(og.body_len));
        }
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&vd, &vc, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &headerComment);
    ogg_stream_packetin(&os, &headerCode);
    // Vorbis requires the audio to begin on a fresh page, so the headers are flushed out before
    // it.
    flushPages(true);

    const size_t frames = samples.size() / size_t(channels);
    size_t at = 0;
    bool ended = false;
    while (!ended) {
        // For 4410 frames this gives four blocks of 1024, one of 314, and then 0, which tells the
        // encoder that the input has ended.
        const size_t n = std::min<size_t>(1024, frames - at);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            // The encoder wants one float array per channel, so the frames are taken apart here
            // and scaled to -1 up to just below 1.
            float** buffer = vorbis_analysis_buffer(&vd, int(n));
            for (size_t f = 0; f < n; ++f)
                for (int c = 0; c < channels; ++c)
                    buffer[c][f] = float(samples[(at + f) * size_t(channels) + size_t(c)]) / 32768.0f;
            vorbis_analysis_wrote(&vd, int(n));
            at += n;
        }
        // The encoder looks ahead, so one block of input may yield no packet or several.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                flushPages(false);
                if (ogg_page_eos(&og)) ended = true;
            }
        }
        if (n == 0) ended = true;
    }
    // Packets still waiting for a full page, the last one among them, are written here.
    flushPages(true);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::vector<int16_t> Tone(int rate, int channels, double seconds, double frequency, double amplitude,
                          double rightFrequency) {
    const size_t frames = static_cast<size_t>(std::llround(seconds * rate));
    std::vector<int16_t> s;
    s.reserve(frames * size_t(channels));
    for (size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            // The second channel gets its own frequency if one above 0 is given; otherwise the
            // channels carry the same sine.
            const double fq = c == 1 && rightFrequency > 0 ? rightFrequency : frequency;
            s.push_back(static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * fq * double(f) / rate))));
        }
    }
    return s;
}

std::vector<int16_t> Silence(int rate, int channels, double seconds) {
    return std::vector<int16_t>(static_cast<size_t>(std::llround(seconds * rate)) * size_t(channels), 0);
}

std::vector<int16_t> Concat(std::vector<int16_t> a, const std::vector<int16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

namespace {
// Writes the low byte first: 0x1234 in 2 bytes becomes 34 12.
void Put(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
}  // namespace

// `bits` and `format` change just the header fields; the data stays 16-bit, which is enough to
// make variants a reader must refuse.
std::string MakeWave(const std::vector<int16_t>& samples, int rate, int channels, int bits, int format,
                     const std::string& extraChunks) {
    std::string data;
    for (int16_t v : samples) Put(data, static_cast<uint16_t>(v), 2);
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8-byte head: 10 mono samples give 4 + 24 + 8 + 20 = 56 in a
    // file of 64 bytes.
    Put(out, uint32_t(4 + 24 + extraChunks.size() + 8 + data.size()), 4);
    out += "WAVEfmt ";
    Put(out, 16, 4);
    Put(out, uint32_t(format), 2);
    Put(out, uint32_t(channels), 2);
    Put(out, uint32_t(rate), 4);
    Put(out, uint32_t(rate * channels * bits / 8), 4);
    Put(out, uint32_t(channels * bits / 8), 2);
    Put(out, uint32_t(bits), 2);
    out += extraChunks;
    out += "data";
    Put(out, uint32_t(data.size()), 4);
    out += data;
    return out;
}

}  // namespace zuv::test
