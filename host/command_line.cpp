/*
 * Turns the command's arguments into a ParseResult that carries either the options of one command
 * or an error with its help topic. parseCommandLine picks the command, and that command's parser
 * walks the rest with an ArgumentCursor, checks each value through the small helpers and finally
 * tests the rules that span several options. Helpers signal failure with false or an empty
 * optional and leave the message in error, which the parser hands to failure. Parameter ranges
 * come from kParameterTable both for checking and for usageText, so the help and the checks agree.
 */
#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>

#include "backend_registry.h"
#include "host_tempo.h"
#include "orbivox_parameters.h"
#include "spatial_engine.h"
#include "speaker_layouts.h"

namespace orbivox::host {

namespace {

// Returns a narrower view of the same characters without copying, so the result is valid only as
// long as the text is.
std::string_view trimBlanks(std::string_view text) {
    // The cast matters because std::isspace is undefined for negative values, which a plain char
    // can hold for non-ASCII bytes.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // Equal lengths are settled first, so the loop can index both views with one counter.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The whole text must be a number: "12x" fails because ptr stops at the x, and leading blanks or a
// plus sign fail at once. The decimal mark is a point in every locale.
std::optional<double> parseNumber(std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars also reads "inf" and "nan", so the isfinite test is what keeps them out of the
    // later range checks.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Whole unsigned decimal numbers only: "-1", "2.5" and "48k" are refused, and so is a number too
// large for 64 bits.
std::optional<uint64_t> parseCount(std::string_view text) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::string formatRangeNumber(double value) {
    char text[32];
    // %g prints at most six significant digits and drops trailing zeros, so 0.50 appears as 0.5
    // and the result fits the buffer easily.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A parameter's published range and default, as the usage text gives them.
std::string rangeText(AuParameterId id) {
    // The table is indexed by the parameter id itself, so its rows must stay in id order.
    return formatRangeNumber(kParameterTable[id].minValue) + ".." +
           formatRangeNumber(kParameterTable[id].maxValue);
}
std::string defaultText(AuParameterId id) {
    return formatRangeNumber(kParameterTable[id].defaultValue);
}

// A parameter value as the effect stores it (32-bit float), checked against its published range.
std::optional<float> parseInRange(std::string_view text, AuParameterId id, std::string& error,
                                  std::string_view what) {
    const double min = kParameterTable[id].minValue;
    const double max = kParameterTable[id].maxValue;
    const std::optional<double> value = parseNumber(text);
    // Both ends of the range are allowed. The comparison is made in double, before narrowing, so a
    // number slightly above the maximum is refused even if it would round to the maximum as a
    // float.
    if (!value || *value < min || *value > max) {
        error = std::string(what) + ": expected a number from " + formatRangeNumber(min) + " to " +
                formatRangeNumber(max) + ", got '" + std::string(text) + "'";
        return std::nullopt;
    }
    return static_cast<float>(*value);
}

// Any angle in degrees, wrapped into [0, 360).
std::optional<float> parseAngle(std::string_view text, std::string& error, std::string_view what) {
    const std::optional<double> value = parseNumber(text);
    if (!value) {
        error = std::string(what) + ": expected an angle in degrees, got '" + std::string(text) + "'";
        return std::nullopt;
    }
    // fmod keeps the sign of its first operand, so negative angles need the turn added below: -90
    // stays -90 and becomes 270, while 450 gives 90 directly.
    double wrapped = std::fmod(*value, 360.0);
    if (wrapped < 0.0) {
        wrapped += 360.0;
    }
    float angle = static_cast<float>(wrapped);
    // Narrowing can round up to a full turn: -1e-9 wraps to 359.999999999, whose nearest float is
    // 360. Setting it to 0 keeps the result below 360.
    if (angle >= 360.0f) {
        angle = 0.0f;
    }
    return angle;
}

// Walks the arguments of one command: `--name VALUE`, `--name=VALUE`, `-o VALUE` and flags.
class ArgumentCursor {
public:
    // Keeps only a view of the arguments, and next and value return views into them, so the
    // strings must outlive both the cursor and its results.
    explicit ArgumentCursor(std::span<const std::string> args) : args_(args) {}

    bool done() const { return index_ >= args_.size(); }

    // Takes the next argument; splits off an inline "=VALUE" of a long option.
    std::string_view next() {
        // There is no bounds check here; callers test done() before each call.
        std::string_view arg = args_[index_++];
        // Cleared for each argument, so that a value attached to one option cannot be taken for
        // the next.
        inlineValue_.reset();
        if (arg.starts_with("--")) {
            // Only the first equals sign splits, so "--output=a=b.wav" gives the value "a=b.wav".
            // Short options are not split: "-o=x" stays whole and is then reported as unknown.
            const size_t equals = arg.find('=');
            if (equals != std::string_view::npos) {
                inlineValue_ = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
            }
        }
        return arg;
    }

    // An inline value wins, even an empty one as in "--output=". Otherwise the next argument is
    // consumed whatever it looks like, so "-o --build" names a file "--build".
    std::optional<std::string_view> value(std::string_view option, std::string& error) {
        if (inlineValue_) {
            return inlineValue_;
        }
        if (done()) {
            error = std::string(option) + " needs a value";
            return std::nullopt;
        }
        return std::string_view(args_[index_++]);
    }

    // True means that the option was written correctly, without a value; setting the option is
    // left to the caller.
    bool flag(std::string_view option, std::string& error) {
        if (inlineValue_) {
            error = std::string(option) + " takes no value";
            return false;
        }
        return true;
    }

private:
    std::span<const std::string> args_;
    size_t index_ = 0;
    std::optional<std::string_view> inlineValue_;
};

bool isHelp(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

// Accepts each name in kBackendNames, including one whose backend is not compiled in, for which
// createBackend returns null. The names in the message are typed out and must follow that list.
bool parseBuildName(std::string_view text, std::string& build, std::string& error) {
    for (const char* name : kBackendNames) {
        if (text == name) {
            build = name;
            return true;
        }
    }
    error = "--build: expected engine, au or vst, got '" + std::string(text) + "'";
    return false;
}

bool parseFormat(std::string_view text, uint32_t& format, std::string& error, std::string_view what) {
    const std::optional<uint32_t> found = findOutputFormat(text);
    if (!found) {
        error = std::string(what) + ": unknown format '" + std::string(text) +
                "' (give an index 0 to 15 or a name that 'orbivox formats' lists)";
        return false;
    }
    // Written only on success, so a failed parse leaves the caller's format as it was.
    format = *found;
    return true;
}

bool parseOutputCount(std::string_view text, std::optional<uint32_t>& outputs, std::string& error) {
    const std::optional<uint64_t> count = parseCount(text);
    // The upper bound comes from kMaxChannels, but the message spells out 8, so the two must
    // change together.
    if (!count || *count < 2 || *count > kMaxChannels) {
        error = "--outputs: expected a channel count from 2 to 8, got '" + std::string(text) + "'";
        return false;
    }
    outputs = static_cast<uint32_t>(*count);
    return true;
}

// A source option is a known keyword, or something shaped like one ("word" or "word=..."), which is
// reported as unknown; anything else belongs to the file name.
bool looksLikeSourceOption(std::string_view token) {
    // Without an equals sign, find returns npos and substr takes the whole token as the key.
    const std::string_view key = token.substr(0, token.find('='));
    // A trailing colon, or a token such as "=5", has no key and so stays part of the file name.
    if (key.empty()) {
        return false;
    }
    // A single character that is not a letter rules the token out. In "take:2.wav" the token
    // "2.wav" therefore stays in the name, while a bare word such as "loud" is taken as an option
    // and later refused as unknown.
    for (char c : key) {
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// Each setting is an optional that stays empty until its option is seen, which is how a repeated
// option is noticed. Keys must match exactly, in lower case.
bool applySourceOption(std::string_view token, SourceSettings& settings, std::string& error) {
    const size_t equals = token.find('=');
    const std::string_view key = token.substr(0, equals);
    const bool hasValue = equals != std::string_view::npos;
    // "gain=" counts as having a value, an empty one, which the number parser then refuses with
    // its own message.
    const std::string_view value = hasValue ? token.substr(equals + 1) : std::string_view();
    const std::string what = "source option '" + std::string(key) + "'";

    // The parser is passed as a function so that it runs only after the checks for a missing value
    // and a repeat; its error text is then the one reported.
    const auto number = [&](std::optional<float>& field, const std::function<std::optional<float>()>& parse) {
        if (!hasValue) {
            error = what + " needs a value (" + std::string(key) + "=...)";
            return false;
        }
        if (field) {
            error = what + " is given twice";
            return false;
        }
        field = parse();
        return field.has_value();
    };
    // A flag can only be switched on: there is no "mute=0", and leaving the option out keeps the
    // field empty.
    const auto flag = [&](std::optional<bool>& field) {
        if (hasValue) {
            error = what + " takes no value";
            return false;
        }
        if (field) {
            error = what + " is given twice";
            return false;
        }
        field = true;
        return true;
    };

    if (key == "angle") {
        return number(settings.angleDegrees, [&] { return parseAngle(value, error, what); });
    }
    if (key == "spread") {
        return number(settings.spread, [&] { return parseInRange(value, kParamSpreadAmount, error, what); });
    }
    if (key == "gain") {
        return number(settings.gain, [&] { return parseInRange(value, kParamChannelGain, error, what); });
    }
    if (key == "lfo") {
        return number(settings.lfoRate, [&] { return parseInRange(value, kParamLfoRate, error, what); });
    }
    if (key == "sync") {
        return flag(settings.tempoSync);
    }
    if (key == "cw") {
        return flag(settings.clockwise);
    }
    if (key == "mute") {
        return flag(settings.mute);
    }
    if (key == "solo") {
        return flag(settings.solo);
    }
    error = "unknown " + what + " (known: angle=, spread=, gain=, lfo=, sync, cw, mute, solo)";
    return false;
}

// FILE[:option]...: options are taken from the right, so a file name may itself hold a colon.
bool parseSourceSpec(std::string_view text, SourceSpec& spec, std::string& error) {
    std::string_view path = text;
    std::error_code ignored;
    // If the whole text names an existing file, it is taken as the path with no options, even when
    // it ends in something like ":mute". The error_code overload turns a failed lookup into false
    // instead of an exception.
    if (!std::filesystem::is_regular_file(std::filesystem::path(std::string(text)), ignored)) {
        while (true) {
            // For "a.wav:angle=90:cw" the loop takes cw, then angle=90, and ends when "a.wav"
            // holds no colon. With several bad options, the rightmost is the one reported.
            const size_t colon = path.rfind(':');
            if (colon == std::string_view::npos) {
                break;
            }
            const std::string_view token = path.substr(colon + 1);
            // The first token that is not an option ends the scan, and all colons to its left stay
            // in the name: "C:mix.wav:mute" gives the file "C:mix.wav", muted.
            if (!looksLikeSourceOption(token)) {
                break;
            }
            if (!applySourceOption(token, spec.settings, error)) {
                error = "--source " + std::string(text) + ": " + error;
                return false;
            }
            path = path.substr(0, colon);
        }
    }
    // Reached with an empty argument, or one made of options alone, such as ":mute".
    if (path.empty()) {
        error = "--source " + std::string(text) + ": missing file name";
        return false;
    }
    // Tested after the loop because the two flags may come in either order.
    if (spec.settings.mute.value_or(false) && spec.settings.solo.value_or(false)) {
        error = "--source " + std::string(text) + ": a source cannot be both muted and soloed";
        return false;
    }
    spec.path = std::string(path);
    return true;
}

// The topic is a command name that usageText knows, or empty when no command was recognised.
ParseResult failure(std::string topic, std::string error) {
    ParseResult result;
    result.error = std::move(error);
    result.topic = std::move(topic);
    return result;
}

ParseResult success(Command command) {
    ParseResult result;
    result.command = std::move(command);
    return result;
}

// Options may come in any order. A repeated option replaces the earlier value, except --source,
// which adds to the list. Rules that involve several options wait until the loop has ended.
ParseResult parseRender(std::span<const std::string> args) {
    RenderOptions options;
    bool haveFormat = false;
    std::string error;
    ArgumentCursor cursor(args);
    // Captures error by reference, so it returns whatever message the helper wrote last.
    const auto fail = [&] { return failure("render", error); };

    while (!cursor.done()) {
        const std::string_view option = cursor.next();
        // Handled before the options with values, because cursor.value would swallow the argument
        // that follows.
        if (option == "--block-dc") {
            if (!cursor.flag(option, error)) {
                return fail();
            }
            options.globals.blockDc = true;
            continue;
        }
        // Testing the name before asking for a value lets a misspelt last option be reported as
        // unknown, not as lacking a value. Each name here needs a branch in the chain below, or
        // its value would be read and dropped.
        const bool known = option == "--format" || option == "--outputs" || option == "--rate" ||
                           option == "--block" || option == "--master" || option == "--lfe-gain" ||
                           option == "--lfe-cutoff" || option == "--tempo" || option == "--source" ||
                           option == "--seconds" || option == "-o" || option == "--output" ||
                           option == "--build" || option == "--preset" || option == "--save-preset";
        if (!known) {
            error = "unknown option '" + std::string(option) + "'";
            return fail();
        }
        const std::optional<std::string_view> value = cursor.value(option, error);
        if (!value) {
            return fail();
        }
        if (option == "--format") {
            if (!parseFormat(*value, options.globals.outputFormat, error, option)) {
                return fail();
            }
            // A separate flag is needed because each number the field can hold from here is a real
            // format, including index 0.
            haveFormat = true;
        } else if (option == "--outputs") {
            if (!parseOutputCount(*value, options.outputs, error)) {
                return fail();
            }
        } else if (option == "--rate") {
            const std::optional<uint64_t> rate = parseCount(*value);
            // Both limits are included. parseCount refuses fractions, so "44.1" fails here and
            // "44100" passes.
            if (!rate || *rate < 1000 || *rate > 768000) {
                error = "--rate: expected a whole number of Hz from 1000 to 768000, got '" +
                        std::string(*value) + "'";
                return fail();
            }
            options.sampleRate = static_cast<uint32_t>(*rate);
        } else if (option == "--block") {
            const std::optional<uint64_t> frames = parseCount(*value);
            if (!frames || *frames < 1 || *frames > kMaxBlockFrames) {
                error = "--block: expected a frame count from 1 to " + std::to_string(kMaxBlockFrames) +
                        ", got '" + std::string(*value) + "'";
                return fail();
            }
            options.blockFrames = static_cast<uint32_t>(*frames);
        } else if (option == "--master") {
            // Assigns the optional and then tests whether it holds a value, not what the value is,
            // so a gain of 0 is not mistaken for an error. The two LFE options work the same way.
            if (!(options.globals.masterGain = parseInRange(*value, kParamMasterGain, error, option))) {
                return fail();
            }
        } else if (option == "--lfe-gain") {
            if (!(options.globals.lfeGain = parseInRange(*value, kParamLfeGain, error, option))) {
                return fail();
            }
        } else if (option == "--lfe-cutoff") {
            if (!(options.globals.lfeCutoff = parseInRange(*value, kParamLfeCutoff, error, option))) {
                return fail();
            }
        } else if (option == "--tempo") {
            const std::optional<double> bpm = parseNumber(*value);
            // The finite-number test has already happened in parseNumber; isHostTempo settles the
            // range.
            if (!bpm || !isHostTempo(*bpm)) {
                error = "--tempo: expected beats per minute above 0 and up to " +
                        formatRangeNumber(kMaxHostTempo) + ", got '" + std::string(*value) + "'";
                return fail();
            }
            options.tempoBpm = *bpm;
        } else if (option == "--source") {
            // Tested before parsing, so one source too many is refused whatever its text. The
            // message spells out 8 and must follow kMaxSources.
            if (options.sources.size() == kMaxSources) {
                error = "--source: at most 8 sources";
                return fail();
            }
            // A fresh spec for each source, so that no setting carries over from the one before.
            SourceSpec spec;
            if (!parseSourceSpec(*value, spec, error)) {
                return fail();
            }
            options.sources.push_back(std::move(spec));
        } else if (option == "--seconds") {
            const std::optional<double> seconds = parseNumber(*value);
            // Zero is refused, while the upper limit of 24 hours is itself allowed. Fractions such
            // as 0.5 are fine.
            if (!seconds || *seconds <= 0.0 || *seconds > 86400.0) {
                error = "--seconds: expected a length above 0 and up to 86400 seconds, got '" +
                        std::string(*value) + "'";
                return fail();
            }
            options.seconds = *seconds;
        } else if (option == "-o" || option == "--output") {
            // An empty value can come from "--output=" or from an empty quoted argument.
            if (value->empty()) {
                error = "-o: the output file name is empty";
                return fail();
            }
            options.outputPath = std::string(*value);
        } else if (option == "--build") {
            if (!parseBuildName(*value, options.build, error)) {
                return fail();
            }
        } else if (option == "--preset") {
            options.presetPath = std::string(*value);
        } else if (option == "--save-preset") {
            options.savePresetPath = std::string(*value);
        }
    }

    if (!haveFormat) {
        return failure("render", "--format is required");
    }
    if (options.sources.empty()) {
        return failure("render", "at least one --source is required");
    }
    if (options.outputPath.empty()) {
        return failure("render", "-o OUT.wav is required");
    }
    // Needs both --format and --outputs, which may come in either order, so it waits for the end
    // of the loop. More outputs than the format uses are accepted: with a six-channel format, 8
    // passes and 4 fails.
    const uint32_t formatChannels = kSpeakerLayouts[options.globals.outputFormat].channels;
    if (options.outputs && *options.outputs < formatChannels) {
        return failure("render",
                       "--outputs " + std::to_string(*options.outputs) + " is too few for \"" +
                           std::string(trimBlanks(outputModeStrings[options.globals.outputFormat])) +
                           "\", which needs " + std::to_string(formatChannels));
    }
    // parseSourceSpec sees one source at a time, so a solo on two different sources can only be
    // noticed here.
    int solos = 0;
    for (const SourceSpec& spec : options.sources) {
        solos += spec.settings.solo.value_or(false) ? 1 : 0;
    }
    if (solos > 1) {
        return failure("render", ":solo may be given for one source only");
    }
    return success(std::move(options));
}

ParseResult parseDemo(std::span<const std::string> args) {
    DemoOptions options;
    std::string error;
    ArgumentCursor cursor(args);
    while (!cursor.done()) {
        const std::string_view option = cursor.next();
        // Each option of this command takes a value, so one test of the name is enough before
        // reading it.
        if (option != "-o" && option != "--output" && option != "--build") {
            return failure("demo", "unknown option '" + std::string(option) + "'");
        }
        const std::optional<std::string_view> value = cursor.value(option, error);
        if (!value) {
            return failure("demo", error);
        }
        if (option == "--build") {
            if (!parseBuildName(*value, options.build, error)) {
                return failure("demo", error);
            }
        } else if (value->empty()) {
            // Only -o and --output get this far, since --build was handled above and other names
            // were refused.
            return failure("demo", "-o: the folder name is empty");
        } else {
            options.outputDir = std::string(*value);
        }
    }
    return success(std::move(options));
}

ParseResult parseFormats(std::span<const std::string> args) {
    // This command takes no options; a help request has already been answered in parseCommandLine.
    if (!args.empty()) {
        return failure("formats", "unexpected argument '" + args.front() + "'");
    }
    return success(FormatsOptions{});
}

// Follows the same pattern as parseRender, with the flag first, then the names, then the values.
// Here --format is optional and may be repeated.
ParseResult parseEditor(std::span<const std::string> args) {
    EditorOptions options;
    std::string error;
    ArgumentCursor cursor(args);
    const auto fail = [&] { return failure("editor", error); };
    while (!cursor.done()) {
        const std::string_view option = cursor.next();
        if (option == "--window") {
            if (!cursor.flag(option, error)) {
                return fail();
            }
            options.window = true;
            continue;
        }
        if (option != "--build" && option != "--outputs" && option != "--format" && option != "-o" &&
            option != "--output") {
            error = "unknown option '" + std::string(option) + "'";
            return fail();
        }
        const std::optional<std::string_view> value = cursor.value(option, error);
        if (!value) {
            return fail();
        }
        if (option == "--build") {
            // Narrower than parseBuildName: "engine" is a valid build elsewhere but is refused
            // here.
            if (*value != "au" && *value != "vst") {
                error = "--build: expected au or vst, got '" + std::string(*value) + "'";
                return fail();
            }
            options.build = std::string(*value);
        } else if (option == "--outputs") {
            if (!parseOutputCount(*value, options.outputs, error)) {
                return fail();
            }
        } else if (option == "--format") {
            // Parsed into a local first, so only a valid format joins the list. The list keeps the
            // order given, and repeats as well.
            uint32_t format = 0;
            if (!parseFormat(*value, format, error, option)) {
                return fail();
            }
            options.formats.push_back(format);
        } else if (value->empty()) {
            error = "-o: the output file name is empty";
            return fail();
        } else {
            options.outputPath = std::string(*value);
        }
    }
    // The loop accepts only non-empty builds and output paths, so an empty string here means that
    // the option was not given.
    if (options.build.empty()) {
        return failure("editor", "--build au or --build vst is required");
    }
    if (options.outputPath.empty()) {
        return failure("editor", "-o screen.png is required");
    }
    return success(std::move(options));
}

} // namespace

// Accepts an index or a name, with blanks around it ignored. The result is always below
// kNumOutputFormats, so callers can index the format tables with it directly.
std::optional<uint32_t> findOutputFormat(std::string_view text) {
    const std::string_view wanted = trimBlanks(text);
    // A leading digit does not prove an index, since a name may begin with one too. Text such as
    // "5.1" is not a whole number, so parseCount refuses it and the search by name goes on.
    if (!wanted.empty() && std::isdigit(static_cast<unsigned char>(wanted.front()))) {
        const std::optional<uint64_t> index = parseCount(wanted);
        if (index) {
            if (*index < kNumOutputFormats) {
                return static_cast<uint32_t>(*index);
            }
            // A whole number beyond the last index ends the search here and is not tried as a
            // name.
            return std::nullopt;
        }
    }
    for (uint32_t format = 0; format < kNumOutputFormats; ++format) {
        // The table's names are trimmed as well, because blanks around them are not meant to
        // matter. If two names were equal, the lower index would win.
        if (equalIgnoringCase(wanted, trimBlanks(outputModeStrings[format]))) {
            return format;
        }
    }
    return std::nullopt;
}

// Expects the arguments without the program name, as the first one is taken as the command.
ParseResult parseCommandLine(std::span<const std::string> args) {
    if (args.empty()) {
        return failure("", "no command given");
    }
    const std::string& command = args.front();
    // Valid because the empty case has returned; with a command alone, rest is empty.
    const std::span<const std::string> rest = args.subspan(1);
    if (isHelp(command)) {
        // The word after the help request becomes the topic, so "--help render" and "help render"
        // give the same result. It is not checked here, as usageText has a text for unknown
        // topics.
        return success(HelpOptions{rest.empty() ? std::string() : rest.front()});
    }
    if (command == "help") {
        return success(HelpOptions{rest.empty() ? std::string() : rest.front()});
    }
    // An unknown command skips the help search, so "rendr --help" still reports the misspelt
    // command.
    const bool knownCommand =
        command == "render" || command == "formats" || command == "demo" || command == "editor";
    // The search comes before any option is parsed, so a help request wins over mistakes elsewhere
    // on the line. It looks at each argument, including one in the place of an option's value, as
    // in "render -o -h".
    if (knownCommand &&
        std::any_of(rest.begin(), rest.end(), [](const std::string& arg) { return isHelp(arg); })) {
        return success(HelpOptions{command});
    }
    if (command == "render") {
        return parseRender(rest);
    }
    if (command == "formats") {
        return parseFormats(rest);
    }
    if (command == "demo") {
        return parseDemo(rest);
    }
    if (command == "editor") {
        return parseEditor(rest);
    }
    // The empty topic goes with the general usage text, since there is no command whose help would
    // fit.
    return failure("", "unknown command '" + command + "'");
}

// Topics are the command names, matched exactly; anything else, the empty topic included, gets the
// general summary at the end.
std::string usageText(std::string_view topic) {
    if (topic == "render") {
        // Neighbouring literals are joined before any + applies, so each + has a std::string from
        // rangeText, defaultText or the text so far on one side. Parameter ranges and defaults
        // follow the table, whereas the limits for --outputs and --block are typed out and must be
        // kept in step with kMaxChannels and kMaxBlockFrames.
        return "Usage: orbivox render --format FORMAT [--outputs N] [--rate HZ] [--block FRAMES]\n"
               "                      [--master G] [--lfe-gain G] [--lfe-cutoff HZ] [--block-dc] [--tempo "
               "BPM]\n"
               "                      --source "
               "FILE[:angle=DEG][:spread=S][:gain=G][:lfo=RATE][:sync][:cw][:mute][:solo]\n"
               "                      [--seconds S] [--build engine|au|vst] [--preset FILE] [--save-preset "
               "FILE]\n"
               "                      -o OUT.wav\n"
               "\n"
               "Renders 1 to 8 mono sources (one --source each) to a WAV file of 32-bit float samples,\n"
               "one channel per output.\n"
               "\n"
               "  --format FORMAT    index 0..15 or name as 'orbivox formats' lists it (case and "
               "surrounding\n"
               "                     blanks do not matter)\n"
               "  --outputs N        output channels, 2..8 (default: the format's channel count)\n"
               "  --rate HZ          sample rate; every source must have it (default: the first source's)\n"
               "  --block FRAMES     frames per render call, 1..1048576 (default 512)\n"
               "  --master G         master gain " +
               rangeText(kParamMasterGain) + " (default " + defaultText(kParamMasterGain) +
               ")\n"
               "  --lfe-gain G       LFE gain " +
               rangeText(kParamLfeGain) + " (default " + defaultText(kParamLfeGain) +
               ")\n"
               "  --lfe-cutoff HZ    LFE crossover " +
               rangeText(kParamLfeCutoff) + " Hz (default " + defaultText(kParamLfeCutoff) +
               ")\n"
               "  --block-dc         block DC on the LFE channel\n"
               "  --tempo BPM        host tempo for tempo-synced sources (default: none, one beat per "
               "second)\n"
               "  --seconds S        output length (default: the longest source; shorter sources are padded\n"
               "                     with silence)\n"
               "  --build NAME       engine, au or vst (default: au when built in, else engine)\n"
               "  --preset FILE      restore the effect's state from FILE before applying the options\n"
               "  --save-preset FILE save the effect's state after applying the options\n"
               "\n"
               "Source options (defaults in brackets):\n"
               "  angle=DEG          direction, counter-clockwise from the front, 90 = left [" +
               defaultText(kParamSourceAngle) +
               "]\n"
               "  spread=S           spread over the loudspeakers " +
               rangeText(kParamSpreadAmount) + " [" + defaultText(kParamSpreadAmount) +
               "]\n"
               "  gain=G             source gain " +
               rangeText(kParamChannelGain) + " [" + defaultText(kParamChannelGain) +
               "]\n"
               "  lfo=RATE           rotation " +
               rangeText(kParamLfoRate) + " turns per second, or per beat with :sync [" +
               defaultText(kParamLfoRate) +
               "]\n"
               "  sync               rotate in step with --tempo\n"
               "  cw                 rotate clockwise\n"
               "  mute               silence this source\n"
               "  solo               hear only this source (one source at most)\n";
    }
    if (topic == "formats") {
        return "Usage: orbivox formats\n"
               "\n"
               "Lists the sixteen output formats: index, name, channel count, loudspeaker angles and what\n"
               "each output channel carries.\n";
    }
    if (topic == "demo") {
        return "Usage: orbivox demo [-o DIR] [--build engine|au|vst]\n"
               "\n"
               "Synthesises a short scene of mono sources, some rotating, one spread, writes them to\n"
               "DIR/sources and renders them to a few formats in DIR (default demo-out).\n";
    }
    if (topic == "editor") {
        return "Usage: orbivox editor --build au|vst [--outputs N] [--format F ...] [--window] -o "
               "screen.png\n"
               "\n"
               "Opens the effect's editor off-screen (or with --window in a window on the current display),\n"
               "chooses each --format in turn and saves what the editor shows as a PNG file.\n";
    }
    // Lists the same commands that parseCommandLine dispatches, so a new command needs a line
    // here, a topic above and a place in knownCommand.
    return "Usage: orbivox COMMAND [OPTIONS]\n"
           "\n"
           "Commands:\n"
           "  render    render mono sources through Orbivox to a multichannel WAV file\n"
           "  formats   list the output formats\n"
           "  demo      synthesise a scene and render it to a few formats\n"
           "  editor    save a screenshot of an effect's editor\n"
           "\n"
           "'orbivox COMMAND --help' shows the options of a command.\n";
}

} // namespace orbivox::host
