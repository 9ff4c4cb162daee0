/*
 * Checks the command line parser on argument lists, without running a command. A parse gives
 * either a command, held as a variant with one options type per command, or an error text together
 * with the help topic it belongs to. Tables of cases cover the messages and limits, while the
 * longer tests look at each field of the parsed options. Render settings that were not given stay
 * unset and are filled in later from a backend's own defaults, so the tests check for "unset"
 * separately from the default values.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace orbivox::host {
namespace {

// Cuts at white space and knows no quoting, so a command line with blanks inside an argument has
// to be passed to parse() as a list instead. "demo -o out" gives three words.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// The list starts with the command's name, not with the name of the program.
ParseResult parse(const std::vector<std::string>& args) {
    return parseCommandLine(args);
}

TEST(FindOutputFormat, AcceptsIndexOrDisplayNameIgnoringCaseAndSurroundingBlanks) {
    // An index has to be in 0 .. 15 and may have a leading zero. A name must match in full:
    // "5.1-ch" alone is refused although longer names begin with it, and the doubled blank in
    // "5-ch  Pent" is not folded. The display name of format 13 itself ends in a blank, so both
    // spellings of it must match.
    const struct {
        const char* text;
        std::optional<uint32_t> format;
    } cases[] = {
        {"0", 0u},
        {"15", 15u},
        {" 9 ", 9u},
        {"09", 9u},
        {"16", std::nullopt},
        {"-1", std::nullopt},
        {"5.1-ch AES/ITU", 9u},
        {" 5.1-ch aes/itu ", 9u},
        {"\t8-CH OCT\n", 15u},
        {"6.1-ch AES/ITU ", 13u},
        {"6.1-ch aes/itu", 13u},
        {"stereo mixdown", 0u},
        {"Binaural", 1u},
        {"5.1-ch", std::nullopt},
        {"5.1", std::nullopt},
        {"5-ch  Pent", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findOutputFormat(c.text), c.format) << "'" << c.text << "'";
    }
}

TEST(ParseCommandLine, RejectsBadRenderCommandsWithAClearReason) {
    // A complete, valid command, so that whatever is appended to it is the sole reason for the
    // error. The trailing blank keeps the appended option a word of its own.
    const std::string base = "render --format 2 --source a.wav -o out.wav ";
    // The error is a part of the expected message, long enough to tell the reasons apart. Limits
    // are probed just outside, such as 79 and 281 for a cutoff of 80 to 280, and "nan" and "inf"
    // are tried because they parse as floating-point numbers but are no usable setting.
    const struct {
        std::string line;
        const char* error;
    } cases[] = {
        {"render --source a.wav -o out.wav", "--format is required"},
        {"render --format 2 -o out.wav", "at least one --source"},
        {"render --format 2 --source a.wav", "-o OUT.wav is required"},
        {"render --format 16 --source a.wav -o o.wav", "unknown format '16'"},
        {"render --format quad --source a.wav -o o.wav", "unknown format 'quad'"},
        {base + "--outputs 1", "channel count from 2 to 8"},
        {base + "--outputs 9", "channel count from 2 to 8"},
        {base + "--outputs 2", "too few for \"3-ch AES/ITU\", which needs 3"},
        {base + "--outputs x", "channel count"},
        {base + "--master 1.5", "--master: expected a number from 0 to 1, got '1.5'"},
        {base + "--master -0.1", "--master: expected a number from 0 to 1"},
        {base + "--master nan", "--master: expected a number"},
        {base + "--master inf", "--master: expected a number"},
        {base + "--master 0.5x", "--master: expected a number"},
        {base + "--lfe-gain 2", "--lfe-gain: expected a number from 0 to 1"},
        {base + "--lfe-cutoff 79", "--lfe-cutoff: expected a number from 80 to 280"},
        {base + "--lfe-cutoff 281", "from 80 to 280"},
        {base + "--rate 44100.5", "--rate: expected a whole number"},
        {base + "--rate 0", "--rate"},
        {base + "--block 0", "--block: expected a frame count from 1 to 1048576"},
        {base + "--block 1048577", "--block"},
        {base + "--tempo 0", "--tempo"},
        {base + "--tempo -120", "--tempo"},
        {base + "--tempo 1000.5", "--tempo: expected beats per minute above 0 and up to 1000"},
        {base + "--seconds 0", "--seconds"},
        {base + "--seconds -1", "--seconds"},
        {base + "--build plugin", "--build: expected engine, au or vst"},
        {base + "--frobnicate", "unknown option '--frobnicate'"},
        {base + "--block-dc=1", "--block-dc takes no value"},
        {base + "--master", "--master needs a value"},
        {base + "-o", "-o needs a value"},
        {base + "--source b.wav:angle=abc", "source option 'angle': expected an angle"},
        {base + "--source b.wav:angle=nan", "expected an angle"},
        {base + "--source b.wav:spread=1.01", "source option 'spread': expected a number from 0 to 1"},
        {base + "--source b.wav:gain=-1", "source option 'gain': expected a number from 0 to 1"},
        {base + "--source b.wav:lfo=2.5", "source option 'lfo': expected a number from 0 to 2"},
        {base + "--source b.wav:angle", "source option 'angle' needs a value"},
        {base + "--source b.wav:solo=1", "source option 'solo' takes no value"},
        {base + "--source b.wav:angle=1:angle=2", "source option 'angle' is given twice"},
        {base + "--source b.wav:agnle=30", "unknown source option 'agnle'"},
        {base + "--source :angle=30", "missing file name"},
        {base + "--source b.wav:mute:solo", "cannot be both muted and soloed"},
        {base + "--source b.wav:solo --source c.wav:solo", ":solo may be given for one source only"},
        {"render --format 0 -o o.wav --source 1 --source 2 --source 3 --source 4 --source 5 --source 6 "
         "--source 7 --source 8 --source 9",
         "at most 8 sources"},
    };
    for (const auto& c : cases) {
        const ParseResult result = parse(split(c.line));
        EXPECT_FALSE(result.command) << c.line;
        EXPECT_NE(result.error.find(c.error), std::string::npos) << c.line << "\n  error: " << result.error;
        // The topic is set for a failed parse as well, which tells the caller whose usage the
        // error belongs to.
        EXPECT_EQ(result.topic, "render") << c.line;
    }
}

TEST(ParseCommandLine, RenderDefaultsAreUnsetSoTheBackendDefaultsApply) {
    const ParseResult result = parse(split("render --format 5 --source a.wav -o out.wav"));
    ASSERT_TRUE(result.command) << result.error;
    const auto& options = std::get<RenderOptions>(*result.command);
    // Format 5 is compared as a value, while the checks for false below ask whether an optional is
    // empty, not whether its value is zero.
    EXPECT_EQ(options.globals.outputFormat, 5u);
    EXPECT_FALSE(options.outputs);
    EXPECT_FALSE(options.sampleRate);
    // The block size has a fixed default of its own, unlike the neighbouring settings, which stay
    // unset.
    EXPECT_EQ(options.blockFrames, 512u);
    EXPECT_FALSE(options.globals.masterGain);
    EXPECT_FALSE(options.globals.lfeGain);
    EXPECT_FALSE(options.globals.lfeCutoff);
    EXPECT_FALSE(options.globals.blockDc);
    EXPECT_FALSE(options.tempoBpm);
    EXPECT_FALSE(options.seconds);
    // An empty name means that no build was asked for.
    EXPECT_EQ(options.build, "");
    ASSERT_EQ(options.sources.size(), 1u);
    EXPECT_EQ(options.sources[0].path, "a.wav");

    // Applied to the defaults, nothing given means the Audio Unit build's parameter defaults.
    const GlobalValues globals = options.globals.appliedTo(GlobalValues{});
    // These numbers belong to GlobalValues and SourceValues. A backend with other defaults passes
    // its own values to appliedTo(), and settings that are unset leave them alone.
    EXPECT_EQ(globals.masterGain, 1.0f);
    EXPECT_EQ(globals.lfeGain, 1.0f);
    EXPECT_EQ(globals.lfeCutoff, 180.0f);
    EXPECT_FALSE(globals.blockDc);
    const SourceValues source = options.sources[0].settings.appliedTo(SourceValues{});
    EXPECT_EQ(source.angleDegrees, 0.0f);
    EXPECT_EQ(source.spread, 0.0f);
    EXPECT_EQ(source.gain, 1.0f);
    EXPECT_EQ(source.lfoRate, 0.0f);
    EXPECT_FALSE(source.tempoSync || source.clockwise || source.mute || source.solo);
}

TEST(ParseCommandLine, RenderTakesEveryOptionInBothSpellings) {
    // Passed as a list because the format name carries blanks. Long options are mixed as
    // "--name=value" and "--name value", and --output stands in for -o.
    const ParseResult result = parse({"render",
                                      "--format= 5.1-ch aes/itu ",
                                      "--outputs=8",
                                      "--rate",
                                      "48000",
                                      "--block",
                                      "1",
                                      "--master",
                                      "0.81",
                                      "--lfe-gain=0.25",
                                      "--lfe-cutoff",
                                      "80",
                                      "--block-dc",
                                      "--tempo",
                                      "120",
                                      "--seconds",
                                      "2.5",
                                      "--build",
                                      "engine",
                                      "--preset",
                                      "in.aupreset",
                                      "--save-preset",
                                      "out.aupreset",
                                      "--source",
                                      "a.wav:angle=-30:spread=0.5:gain=0.25:lfo=2:sync:cw",
                                      "--source",
                                      "dir:with:colons/b.wav:mute",
                                      "--source",
                                      "c.wav:solo",
                                      "--output",
                                      "out.wav"});
    ASSERT_TRUE(result.command) << result.error;
    const auto& options = std::get<RenderOptions>(*result.command);
    EXPECT_EQ(options.globals.outputFormat, 9u);
    EXPECT_EQ(options.outputs, 8u);
    // 48000 is given as a separate word, and the smallest block of 1 frame is accepted.
    EXPECT_EQ(options.sampleRate, 48000u);
    EXPECT_EQ(options.blockFrames, 1u);
    // The text is expected to become the float nearest to it, so plain equality with the literal
    // holds.
    EXPECT_EQ(options.globals.masterGain, 0.81f);
    EXPECT_EQ(options.globals.lfeGain, 0.25f);
    EXPECT_EQ(options.globals.lfeCutoff, 80.0f);
    // Compared with true and not just tested, since an optional that holds false would also count
    // as set.
    EXPECT_EQ(options.globals.blockDc, true);
    EXPECT_EQ(options.tempoBpm, 120.0);
    EXPECT_EQ(options.seconds, 2.5);
    EXPECT_EQ(options.build, "engine");
    EXPECT_EQ(options.presetPath, "in.aupreset");
    EXPECT_EQ(options.savePresetPath, "out.aupreset");
    EXPECT_EQ(options.outputPath, "out.wav");
    ASSERT_EQ(options.sources.size(), 3u);

    const SourceSettings& a = options.sources[0].settings;
    EXPECT_EQ(options.sources[0].path, "a.wav");
    EXPECT_EQ(a.angleDegrees, 330.0f); // wrapped into 0..360
    EXPECT_EQ(a.spread, 0.5f);
    EXPECT_EQ(a.gain, 0.25f);
    EXPECT_EQ(a.lfoRate, 2.0f);
    EXPECT_EQ(a.tempoSync, true);
    EXPECT_EQ(a.clockwise, true);
    // Mute and solo were not named for this source, so they must be unset and not merely false.
    EXPECT_FALSE(a.mute);
    EXPECT_FALSE(a.solo);

    // The path may hold colons itself: the ones before the slash stay in it, and just the ":mute"
    // after the file name is taken as an option.
    EXPECT_EQ(options.sources[1].path, "dir:with:colons/b.wav");
    EXPECT_EQ(options.sources[1].settings.mute, true);
    EXPECT_EQ(options.sources[2].settings.solo, true);
}

TEST(ParseCommandLine, WrapsSourceAnglesIntoOneTurn) {
    // The result lies in 0 up to but not including 360. So 720.25 loses two turns and gives 0.25,
    // and -90 gains one and gives 270. For -1e-30 adding a turn rounds to exactly 360, which must
    // come out as 0.
    const struct {
        const char* angle;
        float degrees;
    } cases[] = {{"0", 0.0f},     {"359.5", 359.5f}, {"360", 0.0f},
                 {"-90", 270.0f}, {"720.25", 0.25f}, {"-1e-30", 0.0f}};
    for (const auto& c : cases) {
        // Built as a list so that the angle's text reaches the parser exactly as written in the
        // table.
        const ParseResult result = parse(
            {"render", "--format", "0", "-o", "o.wav", "--source", std::string("a.wav:angle=") + c.angle});
        ASSERT_TRUE(result.command) << c.angle << ": " << result.error;
        EXPECT_EQ(std::get<RenderOptions>(*result.command).sources[0].settings.angleDegrees, c.degrees)
            << c.angle;
    }
}

TEST(ParseCommandLine, OtherCommands) {
    // Expected results by position in the variant: 0 is help, 2 formats, 3 demo and 4 editor.
    // Reordering the alternatives of Command breaks these numbers. Asking for help wins over a bad
    // option before it, as "render --format 99 -h" shows.
    const struct {
        std::string line;
        size_t alternative; // index in Command, or npos for an error
        const char* topicOrError;
    } cases[] = {
        {"--help", 0, ""},
        {"-h", 0, ""},
        {"help render", 0, "render"},
        {"render --help", 0, "render"},
        {"render --format 99 -h", 0, "render"},
        {"formats", 2, ""},
        {"formats --help", 0, "formats"},
        {"formats 3", std::string::npos, "unexpected argument '3'"},
        {"demo", 3, ""},
        {"demo -o out --build engine", 3, ""},
        {"demo --help", 0, "demo"},
        {"demo -o", std::string::npos, "-o needs a value"},
        {"demo --loud", std::string::npos, "unknown option '--loud'"},
        {"editor --build au -o s.png", 4, ""},
        {"editor --build vst --outputs 6 --format 9 --format 5.1-ch --window -o s.png", std::string::npos,
         "unknown format '5.1-ch'"},
        {"editor --build engine -o s.png", std::string::npos, "--build: expected au or vst"},
        {"editor -o s.png", std::string::npos, "--build au or --build vst is required"},
        {"editor --build au", std::string::npos, "-o screen.png is required"},
        {"editor --build au --window=yes -o s.png", std::string::npos, "--window takes no value"},
        {"mix a.wav", std::string::npos, "unknown command 'mix'"},
    };
    for (const auto& c : cases) {
        const ParseResult result = parse(split(c.line));
        // With npos the last column is a part of the error message, otherwise it is a help topic.
        if (c.alternative == std::string::npos) {
            EXPECT_FALSE(result.command) << c.line;
            EXPECT_NE(result.error.find(c.topicOrError), std::string::npos) << c.line << ": " << result.error;
            continue;
        }
        ASSERT_TRUE(result.command) << c.line << ": " << result.error;
        EXPECT_EQ(result.command->index(), c.alternative) << c.line;
        // The topic is compared for help results alone; for the other commands the column is empty
        // and goes unread.
        if (const auto* help = std::get_if<HelpOptions>(&*result.command)) {
            EXPECT_EQ(help->topic, c.topicOrError) << c.line;
        }
    }
}

TEST(ParseCommandLine, EditorOptionsKeepTheFormatsInOrder) {
    // A list again, for the blanks around the second format name.
    const ParseResult result = parse({"editor", "--build", "vst", "--outputs", "6", "--format", "9",
                                      "--format", " 5-CH FILM ", "--window", "-o", "s.png"});
    ASSERT_TRUE(result.command) << result.error;
    const auto& options = std::get<EditorOptions>(*result.command);
    EXPECT_EQ(options.build, "vst");
    EXPECT_EQ(options.outputs, 6u);
    // --format may be repeated here, and the order given is kept: index 9 first, then "5-CH FILM",
    // which is format 8. Sorting the list would turn this into 8, 9.
    EXPECT_EQ(options.formats, (std::vector<uint32_t>{9u, 8u}));
    EXPECT_TRUE(options.window);
    EXPECT_EQ(options.outputPath, "s.png");
}

TEST(ParseCommandLine, DemoWritesToDemoOutByDefault) {
    const ParseResult result = parse({"demo"});
    ASSERT_TRUE(result.command);
    EXPECT_EQ(std::get<DemoOptions>(*result.command).outputDir, "demo-out");
}

TEST(UsageText, EveryCommandHasItsOwnUsage) {
    for (const char* topic : {"render", "formats", "demo", "editor"}) {
        // A search backwards from position 0 can match at the start only, so a result of 0 means
        // "begins with". A usage text that merely mentions the command further down fails.
        EXPECT_EQ(usageText(topic).rfind(std::string("Usage: orbivox ") + topic, 0), 0u) << topic;
    }
    // The empty topic stands for the general usage, which names no single command.
    EXPECT_EQ(usageText("").rfind("Usage: orbivox COMMAND", 0), 0u);
}

} // namespace
} // namespace orbivox::host
