// orbivox_vst.so through real Linux hosts that Debian ships: Ardour's VST scanner (its XML cache
// file) and Qtractor's plug-in scanner (its description line). Each test is skipped, with the
// reason, when the tool is not installed or the plug-in is built with a sanitizer runtime that
// a foreign host cannot load.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folder doubles as LD_LIBRARY_PATH for the scanner run below, so that the scanner finds
// shared libraries kept there.
constexpr const char* kArdourLibrary = "/usr/lib/ardour7";
constexpr const char* kArdourScanner = "/usr/lib/ardour7/ardour-vst-scanner";
constexpr const char* kQtractorScanner = "/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan";

// Runs the command through the shell and collects its standard output only, so a caller that wants
// stderr in the text redirects it in the command. status receives the wait status of pclose, or -1
// with empty output when the pipe could not be opened.
std::string run(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    char buffer[512];
    // fgets takes at most 511 characters at a time; appending the pieces puts longer lines
    // together again.
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        output += buffer;
    }
    status = pclose(pipe);
    return output;
}

// Plain text search for the first match, without XML parsing or entity decoding. The leading space
// in the key keeps "id" from matching the tail of a longer attribute name. For n_inputs="8" the
// value starts after the opening quote and ends before the next one, giving 8. An absent attribute
// gives "<missing>", which a failed check shows apart from an empty value.
std::string attribute(const std::string& xml, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t start = xml.find(key);
    if (start == std::string::npos) {
        return "<missing>";
    }
    const size_t from = start + key.size();
    return xml.substr(from, xml.find('"', from) - from);
}

// Empty fields between separators are kept, so positions stay fixed: "a||b" gives three fields. A
// separator at the very end adds no empty field, and an empty line gives none.
std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, separator)) {
        fields.push_back(field);
    }
    return fields;
}

// Decided at build time by ORBIVOX_SANITIZED; reason is written only when the answer is true.
bool skipForeignHosts(std::string& reason) {
    if (ORBIVOX_SANITIZED) {
        reason = "the plug-in carries a sanitizer runtime that a foreign host cannot load";
        return true;
    }
    return false;
}

} // namespace

TEST(RealHosts, ArdourScannerCachesEveryField) {
    std::string reason;
    if (skipForeignHosts(reason)) {
        GTEST_SKIP() << reason;
    }
    if (!fs::exists(kArdourScanner)) {
        GTEST_SKIP() << "Ardour's ardour-vst-scanner is not installed (Debian package ardour)";
    }
    // The process id keeps test programs running at the same time out of each other's folder, and
    // remove_all clears what an earlier process with the same id may have left.
    const fs::path home = fs::temp_directory_path() / ("orbivox-ardour-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    int status = 0;
    // HOME points the scanner's cache into the scratch folder instead of the user's own. stderr
    // joins the log, which is printed if no cache entry turns up.
    const std::string log = run("HOME='" + home.string() + "' LD_LIBRARY_PATH='" + kArdourLibrary + "' " +
                                    kArdourScanner + " -f '" + ORBIVOX_VST_PLUGIN + "' 2>&1",
                                status);
    // The scanner exits with 0 whatever happened: the cache file tells.
    std::string xml;
    const fs::path cache = home / ".cache" / "ardour7" / "vst";
    // Iterating a folder that does not exist would throw; with this check xml stays empty and the
    // assertion below fails with the scanner's log.
    if (fs::exists(cache)) {
        for (const auto& entry : fs::directory_iterator(cache)) {
            if (entry.path().extension() == ".v2i") {
                std::ifstream file(entry.path());
                xml.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            }
        }
    }
    // Removed before the first ASSERT, which would leave the test at once and the folder behind.
    fs::remove_all(home);
    ASSERT_NE(xml.find("<VST2Info"), std::string::npos) << "no cache entry; scanner said:\n" << log;
    // The cache holds the id in decimal: the four characters pack to 0x4f726276, which is
    // 1332896374.
    EXPECT_EQ(attribute(xml, "id"), std::to_string(('O' << 24) | ('r' << 16) | ('b' << 8) | 'v'));
    EXPECT_EQ(attribute(xml, "name"), "Orbivox 1.1.1");
    EXPECT_EQ(attribute(xml, "creator"), "Quillmark");
    EXPECT_EQ(attribute(xml, "category"), "Effect");
    EXPECT_EQ(attribute(xml, "n_inputs"), "8");
    EXPECT_EQ(attribute(xml, "n_outputs"), "8");
    EXPECT_EQ(attribute(xml, "n_midi_inputs"), "0");
    EXPECT_EQ(attribute(xml, "is_instrument"), "0");
    EXPECT_EQ(attribute(xml, "can_process_replace"), "1");
    EXPECT_EQ(attribute(xml, "has_editor"), ORBIVOX_VST_HAS_EDITOR ? "1" : "0");
}

TEST(RealHosts, QtractorScannerDescribesThePlugin) {
    std::string reason;
    if (skipForeignHosts(reason)) {
        GTEST_SKIP() << reason;
    }
    if (!fs::exists(kQtractorScanner)) {
        GTEST_SKIP() << "Qtractor's qtractor_plugin_scan is not installed (Debian package qtractor)";
    }
    int status = 0;
    // The path is an argument of printf and not part of its format, so a percent sign in it stays
    // as it is.
    const std::string output = run(std::string("printf 'VST:%s\\n' '") + ORBIVOX_VST_PLUGIN + "' | " +
                                       kQtractorScanner + " 2>/dev/null",
                                   status);
    std::string line;
    for (const std::string& candidate : split(output, '\n')) {
        // rfind with position 0 tests the prefix only. Should several lines match, the last one is
        // used.
        if (candidate.rfind("VST|", 0) == 0) {
            line = candidate;
        }
    }
    ASSERT_FALSE(line.empty()) << "no description line; scanner printed:\n" << output;
    // VST|name|audio in:out|midi in:out|params in:out|flags|path|index|unique id
    const auto fields = split(line, '|');
    // Must stop the test on a mismatch, since the checks below index up to fields[8].
    ASSERT_EQ(fields.size(), 9u) << line;
    EXPECT_EQ(fields[1], "Orbivox 1.1.1");
    EXPECT_EQ(fields[2], "8:8");
    EXPECT_EQ(fields[3], "0:0");
    EXPECT_EQ(fields[4], "71:0");
    EXPECT_EQ(fields[5].find("GUI") != std::string::npos, ORBIVOX_VST_HAS_EDITOR != 0) << fields[5];
    EXPECT_EQ(fields[6], ORBIVOX_VST_PLUGIN);
    EXPECT_EQ(fields[7], "0");
    EXPECT_EQ(fields[8], "0x4f726276");
}
