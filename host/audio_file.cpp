/*
 * Reads mono samples block by block through libsndfile, and builds float WAV files byte by byte.
 * The reader counts its position in framesRead_, which readMono advances and checkFinite sets back
 * to zero after its trial pass. The writer needs the final frame count at creation, because the
 * header goes into the buffer first; write then appends samples, flush empties the buffer and
 * commit finishes the file. Failures come back as false or null, with a message in error.
 */
#include "audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace orbivox::host {

std::unique_ptr<AudioFileReader> AudioFileReader::open(const std::string& path, std::string& error) {
    std::error_code ec;
    // The error_code overload does not throw. A path that does not exist gives false here and is
    // reported by sf_open below.
    if (std::filesystem::is_directory(path, ec)) {
        error = path + ": is a folder, not an audio file";
        return nullptr;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = path + ": cannot open: " + sf_strerror(nullptr);
        return nullptr;
    }
    // The constructor is private, so make_unique cannot be used. Once file_ is set, the destructor
    // closes the handle.
    std::unique_ptr<AudioFileReader> reader(new AudioFileReader());
    reader->file_ = file;
    reader->path_ = path;
    // libsndfile uses signed counts; a negative one becomes 0 instead of wrapping to a huge
    // unsigned number.
    reader->channels_ = info.channels > 0 ? static_cast<uint32_t>(info.channels) : 0;
    reader->sampleRate_ = info.samplerate > 0 ? static_cast<uint32_t>(info.samplerate) : 0;
    reader->frames_ = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
    reader->seekable_ = info.seekable != 0;
    // The mask removes the container and byte order bits and leaves the sample encoding.
    const int subformat = info.format & SF_FORMAT_SUBMASK;
    reader->floatingPoint_ = subformat == SF_FORMAT_FLOAT || subformat == SF_FORMAT_DOUBLE;
    return reader;
}

AudioFileReader::~AudioFileReader() {
    if (file_ != nullptr) {
        sf_close(file_);
    }
}

// A 1000-frame file read in blocks of 512 gives 512 samples, then 488 samples and 24 zeros, then
// only zeros. The out buffer has room for one sample per frame, which is why the file must be
// mono.
bool AudioFileReader::readMono(float* out, uint32_t frames, std::string& error) {
    uint32_t filled = 0;
    if (framesRead_ < frames_) {
        const sf_count_t wanted = static_cast<sf_count_t>(std::min<uint64_t>(frames, frames_ - framesRead_));
        const sf_count_t got = sf_readf_float(file_, out, wanted);
        // A short read alone is not a failure; it counts as one only when libsndfile also reports
        // an error.
        if (got < wanted && sf_error(file_) != SF_ERR_NO_ERROR) {
            error = path_ + ": read error: " + sf_strerror(file_);
            return false;
        }
        filled = got > 0 ? static_cast<uint32_t>(got) : 0;
        for (uint32_t n = 0; n < filled; ++n) {
            if (!std::isfinite(out[n])) {
                // Also a double beyond the float range, which reads as infinite.
                const char* what = std::isnan(out[n]) ? "nan" : (out[n] > 0.0f ? "+inf" : "-inf");
                error = path_ + ": frame " + std::to_string(framesRead_ + n) +
                        " holds a sample that is not a finite number (" + what +
                        "); every source sample must be finite";
                return false;
            }
            // The rewind in checkFinite does not reset this, so after a full trial pass the peak
            // already covers the whole file.
            peak_ = std::max(peak_, std::fabs(out[n]));
        }
        framesRead_ += filled;
        if (got < wanted) {
            framesRead_ = frames_; // the file ended early: the rest is silence
        }
    }
    std::fill(out + filled, out + frames, 0.0f);
    return true;
}

bool AudioFileReader::checkFinite(std::string& error) {
    if (!floatingPoint_ || !seekable_ || channels_ != 1) {
        return true;
    }
    std::vector<float> block(65536);
    while (framesRead_ < frames_) {
        if (!readMono(block.data(), static_cast<uint32_t>(block.size()), error)) {
            return false;
        }
    }
    // sf_seek returns the new position, or -1 on failure, so 0 means the rewind worked.
    if (sf_seek(file_, 0, SEEK_SET) != 0) {
        error = path_ + ": cannot read it again from the start: " + sf_strerror(file_);
        return false;
    }
    // Must go back together with the file position, or readMono would take the file as finished
    // and deliver silence.
    framesRead_ = 0;
    return true;
}

namespace {

constexpr uint64_t kWavDataLimit = 0xFFFFFFFFull - 4096; // RIFF sizes are 32-bit; keep room for the header
// A multiple of the sample size, as both header lengths (56 and 80 bytes) are. The free space is
// therefore always a whole number of samples, and the buffer fills exactly.
constexpr size_t kWriteBufferBytes = 1 << 16;

// The array reference accepts only a four-character literal plus its terminator, so a tag of
// another length does not compile.
void put(std::vector<unsigned char>& bytes, const char (&tag)[5]) {
    for (size_t k = 0; k < 4; ++k) {
        bytes.push_back(static_cast<unsigned char>(tag[k]));
    }
}

// Lowest byte first on any machine: the 32-bit value 16 is stored as 10 00 00 00 in hexadecimal.
template <typename T> void putLittleEndian(std::vector<unsigned char>& bytes, T value) {
    for (size_t k = 0; k < sizeof(T); ++k) {
        bytes.push_back(static_cast<unsigned char>(static_cast<uint64_t>(value) >> (8 * k)));
    }
}

} // namespace

// For 100 stereo frames, blockAlign is 8, dataBytes is 800 and the RIFF size field is 56 - 8 + 800
// = 848. The field leaves out its own four bytes and the tag before it.
std::vector<unsigned char> wavHeader(uint32_t channels, uint32_t sampleRate, uint64_t frames, bool rf64) {
    const uint32_t blockAlign = channels * static_cast<uint32_t>(sizeof(float));
    const uint64_t dataBytes = frames * blockAlign;
    std::vector<unsigned char> h;
    const auto format = [&] {
        put(h, "fmt ");
        putLittleEndian<uint32_t>(h, 16);
        putLittleEndian<uint16_t>(h, 3); // IEEE float
        putLittleEndian<uint16_t>(h, static_cast<uint16_t>(channels));
        putLittleEndian<uint32_t>(h, sampleRate);
        putLittleEndian<uint32_t>(h, sampleRate * blockAlign);
        putLittleEndian<uint16_t>(h, static_cast<uint16_t>(blockAlign));
        putLittleEndian<uint16_t>(h, 32);
    };
    if (rf64) {
        // RIFF preamble 12, ds64 chunk 36, fmt chunk 24 and data chunk header 8, 80 bytes in all.
        // It must change with the fields written below.
        constexpr uint64_t kHeaderBytes = 12 + 36 + 24 + 8;
        put(h, "RF64");
        // All ones tells a reader to take the real size from the ds64 chunk; the data size below
        // does the same.
        putLittleEndian<uint32_t>(h, 0xFFFFFFFFu);
        put(h, "WAVE");
        put(h, "ds64");
        putLittleEndian<uint32_t>(h, 28);
        putLittleEndian<uint64_t>(h, kHeaderBytes - 8 + dataBytes);
        putLittleEndian<uint64_t>(h, dataBytes);
        putLittleEndian<uint64_t>(h, frames);
        putLittleEndian<uint32_t>(h, 0); // no table of further chunk sizes
        format();
        put(h, "data");
        putLittleEndian<uint32_t>(h, 0xFFFFFFFFu);
    } else {
        constexpr uint64_t kHeaderBytes = 12 + 24 + 12 + 8;
        put(h, "RIFF");
        putLittleEndian<uint32_t>(h, static_cast<uint32_t>(kHeaderBytes - 8 + dataBytes));
        put(h, "WAVE");
        format();
        // The fact chunk gives the frame count, which WAV asks for when the samples are not PCM
        // integers.
        put(h, "fact");
        putLittleEndian<uint32_t>(h, 4);
        putLittleEndian<uint32_t>(h, static_cast<uint32_t>(frames));
        put(h, "data");
        putLittleEndian<uint32_t>(h, static_cast<uint32_t>(dataBytes));
    }
    return h;
}

std::unique_ptr<WavWriter> WavWriter::create(const std::string& path, uint32_t channels, uint32_t sampleRate,
                                             uint64_t expectedFrames, std::string& error) {
    std::unique_ptr<WavWriter> writer(new WavWriter());
    writer->file_ = OutputFile::create(path, error);
    if (!writer->file_) {
        return nullptr;
    }
    writer->channels_ = channels;
    writer->expectedFrames_ = expectedFrames;
    // The product is computed in 64 bits. In stereo, 536870399 frames still fit plain WAV, and one
    // more frame switches to RF64.
    writer->rf64_ = expectedFrames * channels * sizeof(float) > kWavDataLimit;
    const std::vector<unsigned char> header = wavHeader(channels, sampleRate, expectedFrames, writer->rf64_);
    writer->buffer_.resize(kWriteBufferBytes);
    // The header waits in the buffer and reaches the file with the first flush, ahead of the
    // samples.
    std::copy(header.begin(), header.end(), writer->buffer_.begin());
    writer->used_ = header.size();
    return writer;
}

WavWriter::~WavWriter() = default;

bool WavWriter::inPlace() const {
    return file_->inPlace();
}

bool WavWriter::flush(std::string& error) {
    const bool ok = file_->write(buffer_.data(), used_, error);
    used_ = 0;
    return ok;
}

bool WavWriter::write(const float* interleaved, uint32_t frames, std::string& error) {
    // Tested before anything is copied, so a refused call leaves the writer unchanged.
    if (framesWritten_ + frames > expectedFrames_) {
        error = file_->path() + ": more frames than the header states";
        return false;
    }
    const size_t samples = static_cast<size_t>(frames) * channels_;
    for (size_t n = 0; n < samples;) {
        const size_t count = std::min((buffer_.size() - used_) / sizeof(float), samples - n);
        unsigned char* out = buffer_.data() + used_;
        // WAV samples are little-endian: such a machine copies them as they are, others take each
        // float apart byte by byte.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, interleaved + n, count * sizeof(float));
        } else {
            for (size_t k = 0; k < count; ++k) {
                const uint32_t bits = std::bit_cast<uint32_t>(interleaved[n + k]);
                for (size_t b = 0; b < sizeof(float); ++b) {
                    out[k * sizeof(float) + b] = static_cast<unsigned char>(bits >> (8 * b));
                }
            }
        }
        used_ += count * sizeof(float);
        n += count;
        // A full buffer is flushed at once, so each turn of the loop starts with room for at least
        // one sample and makes progress.
        if (used_ == buffer_.size() && !flush(error)) {
            return false;
        }
    }
    // Counted only after the whole call succeeded, so a failed flush leaves the total short and
    // commit refuses it.
    framesWritten_ += frames;
    return true;
}

bool WavWriter::commit(std::string& error) {
    if (framesWritten_ != expectedFrames_) {
        error = file_->path() + ": " + std::to_string(framesWritten_) +
                " frames written, the header states " + std::to_string(expectedFrames_);
        return false;
    }
    // The flush sends the part-filled buffer, which for a short file still holds the header too.
    // Only then may the output file be committed.
    return flush(error) && file_->commit(error);
}

bool writeWavFile(const std::string& path, const float* interleaved, uint32_t channels, uint64_t frames,
                  uint32_t sampleRate, std::string& error) {
    std::unique_ptr<WavWriter> writer = WavWriter::create(path, channels, sampleRate, frames, error);
    if (!writer) {
        return false;
    }
    // Splitting keeps each count within 32 bits: 100000 frames go out as 65536 and 34464. With
    // zero frames the loop is skipped and the file holds just a header.
    constexpr uint64_t kChunk = 65536;
    for (uint64_t done = 0; done < frames; done += kChunk) {
        const uint32_t count = static_cast<uint32_t>(std::min(kChunk, frames - done));
        if (!writer->write(interleaved + done * channels, count, error)) {
            return false;
        }
    }
    return writer->commit(error);
}

} // namespace orbivox::host
