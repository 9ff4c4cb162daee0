// `orbivox editor --build vst`: loads orbivox_vst.so like a host, opens its editor in a window of ours
// (on a virtual display of our own, or with --window on the current display), chooses each format in
// turn and saves what the editor's window shows.
#include "editor_commands.h"
#include "output_file.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#ifndef ORBIVOX_NO_EDITOR_WINDOW
#include "speaker_layouts.h"
#include "vst_format_table.h"
#include "vst_host.h"
#include "vst_parameters.h"
#include "vst_plugin_path.h"
#include "x11_host_window.h"
#endif

namespace orbivox::host {

#ifdef ORBIVOX_NO_EDITOR_WINDOW

int runVstEditor(const EditorOptions&) {
    std::fprintf(stderr, "orbivox editor: this build has no editors\n");
    return 1;
}

#else

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "orbivox editor: %s\n", message.c_str());
    return 1;
}

// The smallest output count from the format's own channel count up whose list offers the format.
int32_t outputsFor(uint32_t format) {
    int32_t n = static_cast<int32_t>(kSpeakerLayouts[format].channels);
    while (n < 8 && vstPositionOfFormat(n, static_cast<int32_t>(format)) < 0)
        ++n;
    return n;
}

// The editor's window: opened, given time to draw, closed again.
struct EditorSession {
    VstHost& host;
    bool open = false;
    void openInto(void* parent) { open = host.dispatch(effEditOpen, 0, 0, parent) == 1; }
    void idle(int rounds) {
        for (int i = 0; i < rounds; ++i) {
            host.dispatch(effEditIdle);
            usleep(5000);
        }
    }
    void close() {
        if (open)
            host.dispatch(effEditClose);
        open = false;
    }
    ~EditorSession() { close(); }
};

} // namespace

int runVstEditor(const EditorOptions& options) {
    for (uint32_t f : options.formats)
        if (f >= kNumOutputFormats)
            return fail("format " + std::to_string(f) + " does not exist");
    int32_t outputs = 2;
    if (options.outputs)
        outputs = static_cast<int32_t>(*options.outputs);
    else if (!options.formats.empty())
        outputs = outputsFor(options.formats.back());
    for (uint32_t f : options.formats)
        if (vstPositionOfFormat(outputs, static_cast<int32_t>(f)) < 0)
            return fail("format " + std::to_string(f) + " is not offered with " + std::to_string(outputs) +
                        " outputs");

    std::string error;
    std::unique_ptr<VirtualDisplay> virtualDisplay;
    std::string displayName;
    if (options.window) {
        const char* current = std::getenv("DISPLAY");
        if (current == nullptr || *current == '\0')
            return fail("--window needs a display (DISPLAY is not set)");
        displayName = current;
    } else {
        virtualDisplay = VirtualDisplay::start(error);
        if (!virtualDisplay)
            return fail(error);
        displayName = virtualDisplay->name();
        setenv("DISPLAY", displayName.c_str(), 1); // the plug-in opens its own connection to it
    }

    auto host = VstHost::load(vstPluginPath(), VstHost::Options{}, error);
    if (!host)
        return fail(error);
    if (!(host->effect()->flags & effFlagsHasEditor))
        return fail("the plug-in has no editor");
    host->setSpeakerArrangement(2, outputs);

    ERect* rect = nullptr;
    host->dispatch(effEditGetRect, 0, 0, &rect);
    if (rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top)
        return fail("the editor reports no size");
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;

    X11HostWindow window(displayName.c_str(), width, height, "Orbivox");
    if (!window.isOpen())
        return fail("cannot open display " + displayName);
    EditorSession editor{*host};
    editor.openInto(window.parentHandle());
    if (!editor.open || window.childCount() < 1)
        return fail("the editor did not open its window");
    editor.idle(4);
    // A host's format changes reach the screen when the editor opens again.
    const int32_t listSize = vstFormatListSize(outputs);
    for (uint32_t f : options.formats) {
        const int32_t position = vstPositionOfFormat(outputs, static_cast<int32_t>(f));
        host->setParameter(kVstParamOutputMode, listSize == 2
                                                    ? static_cast<float>(position)
                                                    : (position + 0.5f) / static_cast<float>(listSize));
        editor.close();
        editor.openInto(window.parentHandle());
        editor.idle(4);
    }
    editor.idle(8);
    window.sync();
    std::string why;
    if (!writeThroughPrivateFile(
            options.outputPath,
            [&](const std::string& scratch) { return window.saveEditorPng(scratch, width, height); }, why))
        return fail(options.outputPath + ": " + why);
    editor.close();
    for (const std::string& e : host->errors())
        std::fprintf(stderr, "orbivox editor: host check: %s\n", e.c_str());
    return host->errors().empty() ? 0 : 1;
}

#endif

} // namespace orbivox::host
