/*
 * Drives a Progress object against a temporary file and a clock that moves only when a test
 * advances it, then compares the exact bytes written. Tests build the object through make, add to
 * now_, call update or finish, and read the file back with written. The clock callback reads now_
 * on each call, so timing is checked without sleeping.
 */
#include "progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace orbivox::host {
namespace {

using namespace std::chrono_literals;

// A progress line drawn into a temporary file, against a clock the test moves.
class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override { stream_ = std::tmpfile(); }
    void TearDown() override { std::fclose(stream_); }

    Progress make(bool enabled) {
        // With 2s and 200ms the tests see nothing at 1.9 s, a first line at 2.0 s, no redraw at
        // 2.1 s and a redraw at 2.2 s.
        return Progress(
            stream_, enabled, "rendering out.wav", [this] { return now_; }, 2s, 200ms);
    }

    std::string written() {
        std::fflush(stream_);
        std::rewind(stream_);
        std::string text;
        // Reading up to EOF leaves the position at the end, so later output is appended and a
        // second call returns the whole text again.
        for (int c; (c = std::fgetc(stream_)) != EOF;) {
            text += static_cast<char>(c);
        }
        return text;
    }

    std::FILE* stream_ = nullptr;
    std::chrono::steady_clock::time_point now_{};
};

TEST_F(ProgressTest, ShowsNothingWhenNotATerminal) {
    {
        Progress progress = make(false);
        now_ += 10s;
        progress.update(50, 100);
        progress.finish();
    }
    EXPECT_EQ(written(), "");
}

TEST_F(ProgressTest, ShowsNothingForAShortRender) {
    {
        // The inner scope destroys the object before the file is read, so output from its
        // destructor would be caught too.
        Progress progress = make(true);
        now_ += 1900ms;
        progress.update(100, 100);
    }
    EXPECT_EQ(written(), "");
}

TEST_F(ProgressTest, LongRenderShowsPercentAtMostEveryIntervalAndClearsTheLine) {
    Progress progress = make(true);
    now_ += 2s;
    progress.update(25, 100);
    now_ += 100ms;
    progress.update(30, 100); // too soon to redraw
    now_ += 100ms;
    progress.update(50, 100);
    EXPECT_EQ(written(), "\r\033[Krendering out.wav  25%\r\033[Krendering out.wav  50%");
    progress.finish();
    const std::string cleared = "\r\033[Krendering out.wav  25%\r\033[Krendering out.wav  50%\r\033[K";
    EXPECT_EQ(written(), cleared);
    progress.finish(); // once cleared, nothing more
    EXPECT_EQ(written(), cleared);
}

} // namespace
} // namespace orbivox::host
