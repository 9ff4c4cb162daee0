// Audio file input and output through libsndfile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output_file.h"

struct sf_private_tag;

namespace orbivox::host {

// Reads a file of any format libsndfile knows, one block at a time.
class AudioFileReader {
public:
    static std::unique_ptr<AudioFileReader> open(const std::string& path, std::string& error);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    const std::string& path() const { return path_; }
    uint32_t channels() const { return channels_; }
    uint32_t sampleRate() const { return sampleRate_; }
    uint64_t frames() const { return frames_; }

    // Mono files only: fills `frames` samples, with silence after the end of the file.
    // False on a read error or a sample that is not finite (error then says what and where).
    bool readMono(float* out, uint32_t frames, std::string& error);

    // Mono files only: reads the whole file ahead and rewinds, so that a sample that is not finite
    // stops a command before it writes anything. Files that hold no floating-point samples cannot hold
    // one; a file that cannot rewind (a pipe) is checked by readMono as it goes.
    bool checkFinite(std::string& error);

    // The largest magnitude read so far.
    float peak() const { return peak_; }

private:
    AudioFileReader() = default;
    sf_private_tag* file_ = nullptr;
    std::string path_;
    uint32_t channels_ = 0;
    uint32_t sampleRate_ = 0;
    uint64_t frames_ = 0;
    uint64_t framesRead_ = 0;
    bool seekable_ = false;
    bool floatingPoint_ = false;
    float peak_ = 0.0f;
};

// Writes a WAV file of 32-bit float samples through OutputFile: into a temporary file beside a regular
// target, which appears (or is replaced) only when commit succeeds, or in order into a FIFO or a device.
// The header, written first, states expectedFrames; commit fails unless that many were written. A
// writer destroyed uncommitted removes its temporary file. Data beyond the 4 GB limit of WAV is written
// as RF64.
class WavWriter {
public:
    static std::unique_ptr<WavWriter> create(const std::string& path, uint32_t channels, uint32_t sampleRate,
                                             uint64_t expectedFrames, std::string& error);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Interleaved frames of `channels` samples each.
    bool write(const float* interleaved, uint32_t frames, std::string& error);
    bool commit(std::string& error);
    bool isRf64() const { return rf64_; }
    bool inPlace() const;

private:
    WavWriter() = default;
    bool flush(std::string& error);
    std::unique_ptr<OutputFile> file_;
    std::vector<unsigned char> buffer_; // the header first, then samples, written out when full
    size_t used_ = 0;
    uint32_t channels_ = 0;
    uint64_t expectedFrames_ = 0;
    uint64_t framesWritten_ = 0;
    bool rf64_ = false;
};

// The header WavWriter writes for that many frames of 32-bit float samples: WAV, or RF64 (whose
// sizes sit in its ds64 chunk).
std::vector<unsigned char> wavHeader(uint32_t channels, uint32_t sampleRate, uint64_t frames, bool rf64);

// Writes a whole mono or interleaved buffer as a 32-bit float WAV file (through WavWriter).
bool writeWavFile(const std::string& path, const float* interleaved, uint32_t channels, uint64_t frames,
                  uint32_t sampleRate, std::string& error);

} // namespace orbivox::host
