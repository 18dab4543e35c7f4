/*
 * Feeds libvorbisfile from a memory stream through C callbacks and hands back PCM, totals and
 * tags. Open builds a small heap record holding the stream pointer and start offset, which the
 * library passes to each callback and the close callback frees. Channel count and rate are
 * recorded at opening, and Read holds every later block against them. While no file is open, the
 * queries and decoding calls return fixed fallback values instead of reaching the library.
 */
#include "audio/OggWuvorbisLib.h"

#include <vorbis/vorbisfile.h>

#include <cstring>

namespace zuv {

struct TVorbisFile::TState {
    OggVorbis_File file{};
    TMemoryStreamPtr stream;
    size_t start = 0;  // the stream's position when opened: the decoder's offset 0
    bool open = false;
    int channels = 0;
    long rate = 0;
};

namespace {

// The decoder sees the stream from its opening position on.
struct TSource {
    TMemoryStream* stream;
    size_t start;
};

// Follows the fread contract: the result counts whole items, not bytes, and 0 means end of data. A
// product size * count that would overflow is refused as 0.
size_t ReadCallback(void* buffer, size_t size, size_t count, void* source) {
    auto* s = static_cast<TSource*>(source);
    if (size == 0 || count == 0) return 0;
    if (count > SIZE_MAX / size) return 0;
    return s->stream->Read(buffer, size * count) / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int origin) {
    auto* s = static_cast<TSource*>(source);
    const int64_t length = static_cast<int64_t>(s->stream->Size() - s->start);
    const int64_t here = static_cast<int64_t>(s->stream->Position()) - static_cast<int64_t>(s->start);
    int64_t base = 0;
    switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = here; break;
    case SEEK_END: base = length; break;
    default: return -1;
    }
    // A target equal to the length is allowed, since the library finds the size by seeking to the
    // end. Opened at 100 in a 1000-byte stream, SEEK_END with -10 gives 900 - 10 = 890, which is
    // stream position 990.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0 || base + offset > length) return -1;
    s->stream->Seek(s->start + static_cast<size_t>(base + offset));
    return 0;
}

long TellCallback(void* source) {
    auto* s = static_cast<TSource*>(source);
    return static_cast<long>(s->stream->Position() - s->start);
}

}  // namespace

TVorbisFile::TVorbisFile() : state_(std::make_unique<TState>()) {}

TVorbisFile::~TVorbisFile() { Close(); }

bool TVorbisFile::Open(TMemoryStreamPtr stream) {
    Close();
    if (!stream) return false;
    state_->stream = std::move(stream);
    state_->start = std::min(state_->stream->Position(), state_->stream->Size());
    auto* source = new TSource{state_->stream.get(), state_->start};
    ov_callbacks callbacks{};
    callbacks.read_func = &ReadCallback;
    callbacks.seek_func = &SeekCallback;
    callbacks.tell_func = &TellCallback;
    // The close callback frees only the small source record: the stream stays ours until Close.
    callbacks.close_func = [](void* src) -> int {
        delete static_cast<TSource*>(src);
        return 0;
    };
    if (ov_open_callbacks(source, &state_->file, nullptr, 0, callbacks) < 0) {
        // A failed open leaves the data source to the caller.
        delete source;
        state_->stream.reset();
        return false;
    }
    vorbis_info* info = ov_info(&state_->file, -1);
    if (!info) {
        // ov_clear runs the close callback, so the source record must not be deleted here as well.
        ov_clear(&state_->file);
        state_->stream.reset();
        return false;
    }
    state_->channels = info->channels;
    state_->rate = info->rate;
    state_->open = true;
    return true;
}

void TVorbisFile::Close() {
    // Clearing comes before the stream is released because the library's source record still
    // points at it. After a failed Open the flag is false and ov_clear is skipped.
    if (state_->open) ov_clear(&state_->file);
    state_->open = false;
    state_->stream.reset();
    state_->channels = 0;
    state_->rate = 0;
}

bool TVorbisFile::IsOpen() const { return state_->open; }
int TVorbisFile::Channels() const { return state_->channels; }
long TVorbisFile::Rate() const { return state_->rate; }

std::string TVorbisFile::Vendor() const {
    if (!state_->open) return {};
    vorbis_comment* c = ov_comment(&state_->file, -1);
    return c && c->vendor ? std::string(c->vendor) : std::string();
}

std::vector<std::string> TVorbisFile::Comments() const {
    std::vector<std::string> out;
    if (!state_->open) return out;
    vorbis_comment* c = ov_comment(&state_->file, -1);
    if (!c) return out;
    for (int i = 0; i < c->comments; ++i) {
        if (!c->user_comments[i]) continue;
        // The stored length is preferred because a Vorbis comment is length-counted and may
        // contain zero bytes.
        const int n = c->comment_lengths ? c->comment_lengths[i] : int(std::strlen(c->user_comments[i]));
        out.emplace_back(c->user_comments[i], size_t(n > 0 ? n : 0));
    }
    return out;
}

int64_t TVorbisFile::PcmTotal() const { return state_->open ? ov_pcm_total(&state_->file, -1) : -1; }
double TVorbisFile::TimeTotal() const { return state_->open ? ov_time_total(&state_->file, -1) : -1; }

long TVorbisFile::Read(char* buffer, int length) {
    if (!state_->open) return -1;
    int bitstream = 0;
    // Arguments 0, 2, 1 select little-endian, two-byte, signed samples. One call may return far
    // less than length, so a caller wanting an exact amount has to loop.
    const long r = ov_read(&state_->file, buffer, length, 0, 2, 1, &bitstream);
    if (r > 0) {
        vorbis_info* info = ov_info(&state_->file, bitstream);
        if (!info || info->channels != state_->channels || info->rate != state_->rate) return -1;
    }
    return r;
}

int TVorbisFile::TimeSeek(double seconds) { return state_->open ? ov_time_seek(&state_->file, seconds) : -1; }
double TVorbisFile::TimeTell() { return state_->open ? ov_time_tell(&state_->file) : 0; }
bool TVorbisFile::Seekable() { return state_->open && ov_seekable(&state_->file) != 0; }

}  // namespace zuv
