/*
 * Checks how WAV files are written and read back, using real files in a temporary folder. Writing
 * is meant to be all or nothing: the target appears only once the writer commits, and a writer
 * destroyed earlier takes its temporary file with it. Reading delivers mono blocks of whatever
 * size is asked for and fills past the end with zeros. Failures come back as a null pointer or
 * false plus an error text.
 */
#include "audio_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace orbivox::host {
namespace {

namespace fs = std::filesystem;

class AudioFileTest : public ::testing::Test {
protected:
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // Must stay above folder_, which binds to the path inside this object; members are initialised
    // in declaration order.
    TempFolder temp_{"orbivox-audio-file"};
    const fs::path& folder_ = temp_.path();
};

TEST_F(AudioFileTest, WriterLeavesNothingUntilCommitAndNothingWhenAbandoned) {
    const std::string path = (folder_ / "out.wav").string();
    std::string error;
    {
        auto writer = WavWriter::create(path, 2, 8000, 4, error);
        ASSERT_NE(writer, nullptr) << error;
        const float frames[8] = {};
        ASSERT_TRUE(writer->write(frames, 4, error)) << error;
        // The frames are accepted but must not yet show under the final name.
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(entries().size(), 1u); // the temporary file beside the target
    }
    // The writer went out of scope without a commit, so its temporary file must be gone too.
    EXPECT_TRUE(entries().empty());
}

TEST_F(AudioFileTest, CommitReplacesAnExistingFileAndReadingPadsWithSilence) {
    const std::string path = (folder_ / "mono.wav").string();
    // The stream is a temporary, so the file is flushed and closed before writeWavFile replaces
    // it.
    std::ofstream(path) << "old contents";
    const float samples[3] = {0.25f, -0.5f, 1.0f};
    std::string error;
    ASSERT_TRUE(writeWavFile(path, samples, 1, 3, 8000, error)) << error;
    EXPECT_EQ(entries(), std::vector<std::string>{"mono.wav"});

    auto reader = AudioFileReader::open(path, error);
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_EQ(reader->channels(), 1u);
    EXPECT_EQ(reader->sampleRate(), 8000u);
    EXPECT_EQ(reader->frames(), 3u);
    // 9.0 appears nowhere in the file, so a sample left unwritten would show.
    float block[2] = {9.0f, 9.0f};
    ASSERT_TRUE(reader->readMono(block, 2, error));
    EXPECT_EQ(block[0], 0.25f);
    EXPECT_EQ(block[1], -0.5f);
    // Three frames read in twos: this call gets the last frame and one zero.
    ASSERT_TRUE(reader->readMono(block, 2, error));
    EXPECT_EQ(block[0], 1.0f);
    EXPECT_EQ(block[1], 0.0f);
    // Reading wholly past the end still succeeds and yields silence.
    ASSERT_TRUE(reader->readMono(block, 2, error));
    EXPECT_EQ(block[0], 0.0f);
    EXPECT_EQ(block[1], 0.0f);
}

TEST_F(AudioFileTest, ErrorsNameTheFile) {
    std::string error;
    EXPECT_EQ(AudioFileReader::open((folder_ / "missing.wav").string(), error), nullptr);
    EXPECT_NE(error.find("missing.wav: cannot open"), std::string::npos) << error;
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

} // namespace
} // namespace orbivox::host
