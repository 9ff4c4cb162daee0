/*
 * Checks WAV writing and reading in a temporary folder that the fixture makes for each test. The
 * writing tests look at the folder's entries as well as the target, because a writer works in a
 * temporary file that becomes the target on commit. libsndfile stands on the other side as an
 * independent judge: it reads back hand-built headers and makes sources in other sample formats.
 * Failures come back as a null pointer or false, with the reason in the error string passed in.
 */
#include "audio_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

namespace orbivox::host {
namespace {

namespace fs = std::filesystem;

class AudioFileTest : public ::testing::Test {
protected:
    // Directory order is unspecified, so compare the whole list only where a single entry is
    // expected.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TempFolder temp_{"orbivox-audio-file"};
    // Refers into temp_, so it must stay declared after it: members are initialised in declaration
    // order.
    const fs::path& folder_ = temp_.path();
};

TEST_F(AudioFileTest, WriterLeavesNothingUntilCommitAndNothingWhenAbandoned) {
    const std::string path = (folder_ / "out.wav").string();
    std::string error;
    {
        auto writer = WavWriter::create(path, 2, 8000, 4, error);
        ASSERT_NE(writer, nullptr) << error;
        // 4 frames of 2 interleaved channels make 8 floats.
        const float frames[8] = {};
        ASSERT_TRUE(writer->write(frames, 4, error)) << error;
        // The frames are written by now, yet the target's name must stay free until commit.
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(entries().size(), 1u); // the temporary file beside the target
    }
    // Leaving the block destroyed the writer without a commit, which has to remove its temporary
    // file too.
    EXPECT_TRUE(entries().empty());
}

TEST_F(AudioFileTest, CommitReplacesAnExistingFileAndReadingPadsWithSilence) {
    const std::string path = (folder_ / "mono.wav").string();
    std::ofstream(path) << "old contents";
    const float samples[3] = {0.25f, -0.5f, 1.0f};
    std::string error;
    ASSERT_TRUE(writeWavFile(path, samples, 1, 3, 8000, error)) << error;
    // One entry means that the temporary file took the target's name and no second file stayed
    // behind.
    EXPECT_EQ(entries(), std::vector<std::string>{"mono.wav"});

    auto reader = AudioFileReader::open(path, error);
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_EQ(reader->channels(), 1u);
    EXPECT_EQ(reader->sampleRate(), 8000u);
    EXPECT_EQ(reader->frames(), 3u);
    // Starting from 9.0 shows that the padding zeros are really written and not just left in the
    // buffer.
    float block[2] = {9.0f, 9.0f};
    ASSERT_TRUE(reader->readMono(block, 2, error));
    EXPECT_EQ(block[0], 0.25f);
    EXPECT_EQ(block[1], -0.5f);
    // 3 frames read in blocks of 2: this block holds the last sample and one frame of padding.
    ASSERT_TRUE(reader->readMono(block, 2, error));
    EXPECT_EQ(block[0], 1.0f);
    EXPECT_EQ(block[1], 0.0f);
    // Reading wholly past the end is still a success and gives silence.
    ASSERT_TRUE(reader->readMono(block, 2, error));
    EXPECT_EQ(block[0], 0.0f);
    EXPECT_EQ(block[1], 0.0f);
}

TEST_F(AudioFileTest, ErrorsNameTheFile) {
    std::string error;
    EXPECT_EQ(AudioFileReader::open((folder_ / "missing.wav").string(), error), nullptr);
    EXPECT_NE(error.find("missing.wav: cannot open"), std::string::npos) << error;
    // A folder exists but is no audio file, so it gets its own message instead of "cannot open".
    EXPECT_EQ(AudioFileReader::open(folder_.string(), error), nullptr);
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
    std::ofstream((folder_ / "text.wav").string()) << "not audio";
    EXPECT_EQ(AudioFileReader::open((folder_ / "text.wav").string(), error), nullptr);
    EXPECT_NE(error.find("text.wav: cannot open"), std::string::npos) << error;
    EXPECT_EQ(WavWriter::create((folder_ / "no" / "such" / "out.wav").string(), 2, 8000, 1, error), nullptr);
    EXPECT_NE(error.find("out.wav: cannot create"), std::string::npos) << error;
    EXPECT_EQ(WavWriter::create(folder_.string(), 2, 8000, 1, error), nullptr);
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
}

TEST_F(AudioFileTest, BothHeadersReadBackWithTheirSamples) {
    // The last two values lie near the top of the float range and below its smallest normal
    // number, so a conversion or scaling on the way would show.
    const float samples[6] = {0.25f, -0.5f, 1.0f, -1.0f, 3.0e38f, 1.0e-40f};
    for (const bool rf64 : {false, true}) {
        const std::string path = (folder_ / (rf64 ? "big.wav" : "small.wav")).string();
        const std::vector<unsigned char> header = wavHeader(2, 44100, 3, rf64);
        // The raw samples follow the header directly, so the header must end exactly where the
        // data chunk's contents begin.
        std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(header.data()),
                       static_cast<std::streamsize>(header.size()))
            << std::string(reinterpret_cast<const char*>(samples), sizeof samples);
        // libsndfile wants this structure zeroed before a file is opened for reading.
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.format, (rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_FLOAT);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.frames, 3);
        float read[6] = {};
        EXPECT_EQ(sf_readf_float(file, read, 3), 3);
        sf_close(file);
        for (int n = 0; n < 6; ++n) {
            EXPECT_EQ(read[n], samples[n]) << rf64 << " " << n;
        }
    }
}

TEST_F(AudioFileTest, ASampleThatIsNotFiniteIsFoundAheadWithItsFrame) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // A double is judged by what it becomes as a float: -1e300 is beyond the range and turns into
    // -inf, while 3e38 still fits below about 3.4e38. 16-bit samples cannot hold a value that is
    // not finite.
    const struct {
        int subformat;
        double value;
        int64_t frame;
        const char* error; // empty: accepted
    } cases[] = {
        {SF_FORMAT_FLOAT, kNan, 70000, "frame 70000 holds a sample that is not a finite number (nan)"},
        {SF_FORMAT_FLOAT, kInf, 0, "frame 0 holds a sample that is not a finite number (+inf)"},
        {SF_FORMAT_FLOAT, -kInf, 99999, "frame 99999 holds a sample that is not a finite number (-inf)"},
        {SF_FORMAT_DOUBLE, -1e300, 12, "frame 12 holds a sample that is not a finite number (-inf)"},
        {SF_FORMAT_DOUBLE, 3e38, 12, ""},
        {SF_FORMAT_PCM_16, 1.0, 12, ""},
    };
    for (const auto& c : cases) {
        const std::string path = (folder_ / "source.wav").string();
        // 100000 frames put the bad sample at the start, deep inside or at the very last frame.
        // The filler 0.125 is exact as a float, so it can be compared for equality later.
        std::vector<double> samples(100000, 0.125);
        samples[static_cast<size_t>(c.frame)] = c.value;
        SF_INFO info{};
        info.channels = 1;
        info.samplerate = 8000;
        info.format = SF_FORMAT_WAV | c.subformat;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        sf_writef_double(file, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(file);

        std::string error;
        auto reader = AudioFileReader::open(path, error);
        ASSERT_NE(reader, nullptr) << error;
        const bool accepted = *c.error == '\0';
        EXPECT_EQ(reader->checkFinite(error), accepted) << c.error;
        if (!accepted) {
            EXPECT_NE(error.find(std::string("source.wav: ") + c.error), std::string::npos) << error;
            // Reading finds it too, for a source that cannot be read ahead (a pipe).
            auto streamed = AudioFileReader::open(path, error);
            std::vector<float> block(samples.size());
            // The whole file is asked for in one read, so the bad frame is certain to be among
            // those read.
            EXPECT_FALSE(streamed->readMono(block.data(), static_cast<uint32_t>(block.size()), error));
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        // Read from the start again once checked.
        float first = 0.0f;
        // Checking runs through the samples, so it must go back to the first frame afterwards or
        // the render would begin in the wrong place.
        ASSERT_TRUE(reader->readMono(&first, 1, error)) << error;
        EXPECT_EQ(first, 0.125f);
    }
}

} // namespace
} // namespace orbivox::host
