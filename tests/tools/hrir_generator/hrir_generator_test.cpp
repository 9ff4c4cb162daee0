/*
 * Builds the impulse response table from the SOFA file and compares its source text, byte for
 * byte, with the committed file, so that the two cannot drift apart unnoticed. Further tests check
 * the table itself, for its size, its peak and its repeated front entry, and the exception raised
 * for a file that does not exist.
 */
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "hrir_generator.h"

namespace {

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HrirGenerator, RegeneratesTheCommittedTableExactly) {
    const std::string generated = hrir_generator::formatSource(hrir_generator::buildTable(HRIR_SOFA_FILE));
    const std::string committed = readFile(HRIR_COMMITTED_TABLE);
    ASSERT_FALSE(committed.empty()) << HRIR_COMMITTED_TABLE;
    if (generated != committed) {
        size_t line = 1;
        size_t i = 0;
        while (i < generated.size() && i < committed.size() && generated[i] == committed[i]) {
            line += generated[i++] == '\n';
        }
        FAIL() << "engine/hrir_data.cpp differs from the generator's output from line " << line
               << "; run: cmake --build build --target hrir_table";
    }
}

TEST(HrirGenerator, TableIsScaledToItsPeakAndRepeatsTheFront) {
    const auto table = hrir_generator::buildTable(HRIR_SOFA_FILE);
    ASSERT_EQ(table.size(), static_cast<size_t>(hrir_generator::kEntries * 2 * hrir_generator::kTaps));
    float largest = 0.0f;
    for (float v : table) {
        largest = std::max(largest, std::fabs(v));
    }
    EXPECT_EQ(largest, static_cast<float>(hrir_generator::kPeak));
    // An entry holds two runs of kTaps samples; entry 360 is a full turn and must equal entry 0.
    const size_t entry = 2 * hrir_generator::kTaps;
    for (size_t i = 0; i < entry; ++i) {
        EXPECT_EQ(table[360 * entry + i], table[i]) << i;
    }
}

TEST(HrirGenerator, RejectsAMissingFile) {
    EXPECT_THROW(hrir_generator::buildTable("/nonexistent/file.sofa"), std::runtime_error);
}

} // namespace
