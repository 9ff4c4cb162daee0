// `orbivox`: renders audio through Orbivox from the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "demo_scene.h"
#include "editor_commands.h"
#include "render_command.h"

using namespace orbivox::host;

// Turns the parsed command into one call and returns its result as the exit code.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParseResult parsed = parseCommandLine(args);
    // With no arguments the overview goes to stderr with the usage code, whatever the parser
    // returned; requested help goes to stdout and succeeds.
    if (args.empty()) {
        std::fputs(usageText("").c_str(), stderr);
        return kExitUsage;
    }
    if (!parsed.command) {
        const std::string prefix = parsed.topic.empty() ? "orbivox" : "orbivox " + parsed.topic;
        const std::string help =
            parsed.topic.empty() ? "orbivox --help" : "orbivox " + parsed.topic + " --help";
        std::fprintf(stderr, "%s: %s\nTry '%s'.\n", prefix.c_str(), parsed.error.c_str(), help.c_str());
        return kExitUsage;
    }
    // Installed before any command is dispatched.
    installInterruptHandlers();
    const Command& command = *parsed.command;
    if (const auto* help = std::get_if<HelpOptions>(&command)) {
        std::fputs(usageText(help->topic).c_str(), stdout);
        return kExitOk;
    }
    if (const auto* render = std::get_if<RenderOptions>(&command)) {
        return runRender(*render);
    }
    if (std::holds_alternative<FormatsOptions>(command)) {
        return runFormats();
    }
    if (const auto* demo = std::get_if<DemoOptions>(&command)) {
        return runDemo(*demo);
    }
    // The other four alternatives have returned by now. A new Command alternative needs its own
    // branch above, or std::get throws here.
    return runEditorCommand(std::get<EditorOptions>(command));
}
