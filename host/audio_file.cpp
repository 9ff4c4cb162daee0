/*
 * Delivers source files as blocks of float samples and stores rendered audio as float WAV. The
 * reader counts the frames it has delivered against the length found at opening and pads with
 * zeros beyond it. The writer is used in the order create, write as often as needed, commit;
 * dropping it earlier goes through discard. Failures come back as null or false with an error text
 * that starts with the path. writeWavFile runs the whole writer sequence for a buffer in memory.
 */
#include "audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace orbivox::host {

std::unique_ptr<AudioFileReader> AudioFileReader::open(const std::string& path, std::string& error) {
    std::error_code ec;
    // With the error_code overload a failed check does not throw; a missing path simply goes on to
    // sf_open, which supplies the message.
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
    std::unique_ptr<AudioFileReader> reader(new AudioFileReader());
    reader->file_ = file;
    reader->path_ = path;
    // libsndfile's counts are signed, so values below 1 become 0 here instead of wrapping to huge
    // unsigned numbers.
    reader->channels_ = info.channels > 0 ? static_cast<uint32_t>(info.channels) : 0;
    reader->sampleRate_ = info.samplerate > 0 ? static_cast<uint32_t>(info.samplerate) : 0;
    reader->frames_ = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
    return reader;
}

AudioFileReader::~AudioFileReader() {
    if (file_ != nullptr) {
        sf_close(file_);
    }
}

bool AudioFileReader::readMono(float* out, uint32_t frames, std::string& error) {
    uint32_t filled = 0;
    if (framesRead_ < frames_) {
        // With 1000 frames in the file, 768 already read and 512 asked for, wanted is 232 and the
        // fill below adds 280 zeros.
        const sf_count_t wanted = static_cast<sf_count_t>(std::min<uint64_t>(frames, frames_ - framesRead_));
        const sf_count_t got = sf_readf_float(file_, out, wanted);
        // A short read alone is no failure; it counts as one only when libsndfile also reports an
        // error.
        if (got < wanted && sf_error(file_) != SF_ERR_NO_ERROR) {
            error = path_ + ": read error: " + sf_strerror(file_);
            return false;
        }
        filled = got > 0 ? static_cast<uint32_t>(got) : 0;
        framesRead_ += filled;
        if (got < wanted) {
            framesRead_ = frames_; // the file ended early: the rest is silence
        }
    }
    std::fill(out + filled, out + frames, 0.0f);
    return true;
}

namespace {

constexpr uint64_t kWavDataLimit = 0xFFFFFFFFull - 4096; // RIFF sizes are 32-bit; keep room for the header

// umask can be read only by setting it, so the mask is replaced by 0 and put straight back.
mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

std::unique_ptr<WavWriter> WavWriter::create(const std::string& path, uint32_t channels, uint32_t sampleRate,
                                             uint64_t expectedFrames, std::string& error) {
    const std::filesystem::path target(path);
    std::error_code ec;
    if (std::filesystem::is_directory(target, ec)) {
        error = path + ": is a folder";
        return nullptr;
    }
    std::filesystem::path folder = target.parent_path();
    // A bare name such as out.wav has no parent path. The temporary file must share the target's
    // folder so that the rename in commit stays within one file system.
    if (folder.empty()) {
        folder = ".";
    }
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp writes the name it chose into pattern, which is why pattern can serve as
    // temporaryPath_ below.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = path + ": cannot create: " + std::strerror(errno);
        return nullptr;
    }
    // mkstemp creates the file for its owner alone; this gives it the mode of an ordinary new
    // file, for example 0644 under a umask of 022.
    fchmod(fd, 0666 & ~currentUmask());

    std::unique_ptr<WavWriter> writer(new WavWriter());
    writer->path_ = path;
    writer->temporaryPath_ = pattern;
    writer->channels_ = channels;
    // The container is fixed at opening, so the choice rests on expectedFrames, not on what is
    // written later. With 8 channels a frame takes 32 bytes, and RF64 starts at 134217600 frames.
    writer->rf64_ = expectedFrames * channels * sizeof(float) > kWavDataLimit;

    SF_INFO info{};
    info.channels = static_cast<int>(channels);
    info.samplerate = static_cast<int>(sampleRate);
    info.format = (writer->rf64_ ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_FLOAT;
    // SF_TRUE hands the descriptor over, so sf_close closes it as well.
    writer->file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (writer->file_ == nullptr) {
        error = path + ": cannot write: " + sf_strerror(nullptr);
        close(fd); // libsndfile leaves the descriptor open when the open fails
        return nullptr;
    }
    // The peak chunk carries the time of writing; without it the same render gives the same file.
    sf_command(writer->file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return writer;
}

WavWriter::~WavWriter() {
    discard();
}

// Can run in any state: each half acts only if its field is still set, so after a successful
// commit it does nothing.
void WavWriter::discard() {
    if (file_ != nullptr) {
        sf_close(file_);
        file_ = nullptr;
    }
    if (!temporaryPath_.empty()) {
        std::remove(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}

bool WavWriter::write(const float* interleaved, uint32_t frames, std::string& error) {
    if (file_ == nullptr) {
        error = path_ + ": already closed";
        return false;
    }
    const sf_count_t written = sf_writef_float(file_, interleaved, frames);
    if (written != static_cast<sf_count_t>(frames)) {
        error = path_ + ": write error: " + sf_strerror(file_);
        return false;
    }
    return true;
}

bool WavWriter::commit(std::string& error) {
    if (file_ == nullptr) {
        error = path_ + ": already closed";
        return false;
    }
    // Closing completes the header, so a write error may show up only here. The handle is gone
    // whatever the status, and file_ is cleared at once to keep discard from closing it again.
    const int status = sf_close(file_);
    file_ = nullptr;
    if (status != 0) {
        error = path_ + ": write error: " + sf_error_number(status);
        discard();
        return false;
    }
    // POSIX rename replaces an existing target in one step, so the old file stays intact until the
    // new one is complete.
    if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        error = path_ + ": cannot write: " + std::strerror(errno);
        discard();
        return false;
    }
    temporaryPath_.clear();
    return true;
}

bool writeWavFile(const std::string& path, const float* interleaved, uint32_t channels, uint64_t frames,
                  uint32_t sampleRate, std::string& error) {
    std::unique_ptr<WavWriter> writer = WavWriter::create(path, channels, sampleRate, frames, error);
    if (!writer) {
        return false;
    }
    constexpr uint64_t kChunk = 65536;
    // 150000 frames go out as 65536, 65536 and 18928. An early return destroys the writer and with
    // it the temporary file; zero frames skip the loop and still commit a file without samples.
    for (uint64_t done = 0; done < frames; done += kChunk) {
        const uint32_t count = static_cast<uint32_t>(std::min(kChunk, frames - done));
        if (!writer->write(interleaved + done * channels, count, error)) {
            return false;
        }
    }
    return writer->commit(error);
}

} // namespace orbivox::host
