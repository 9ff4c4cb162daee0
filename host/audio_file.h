// Audio file input and output through libsndfile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
    // False on a read error (error then says what went wrong).
    bool readMono(float* out, uint32_t frames, std::string& error);

private:
    AudioFileReader() = default;
    sf_private_tag* file_ = nullptr;
    std::string path_;
    uint32_t channels_ = 0;
    uint32_t sampleRate_ = 0;
    uint64_t frames_ = 0;
    uint64_t framesRead_ = 0;
};

// Writes a WAV file of 32-bit float samples into a temporary file beside the target; the target
// appears (or is replaced) only when commit succeeds. A writer destroyed uncommitted removes its
// temporary file. Data beyond the 4 GB limit of WAV is written as RF64.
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

private:
    WavWriter() = default;
    void discard();
    sf_private_tag* file_ = nullptr;
    std::string path_;
    std::string temporaryPath_;
    uint32_t channels_ = 0;
    bool rf64_ = false;
};

// Writes a whole mono or interleaved buffer as a 32-bit float WAV file (through WavWriter).
bool writeWavFile(const std::string& path, const float* interleaved, uint32_t channels, uint64_t frames,
                  uint32_t sampleRate, std::string& error);

} // namespace orbivox::host
