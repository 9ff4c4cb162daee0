// `orbivox editor --build au`: the Audio Unit editor off screen, saved as a PNG after the settings.
#include "au_view_session.h"
#include "editor_commands.h"
#include "output_file.h"
#include "speaker_layouts.h"

#include <algorithm>
#include <cstdio>

namespace orbivox::host {

namespace {

// Picks the format in the editor's own format popup, as a user would.
void chooseInFormatPopup(AuViewSession& session, uint32_t format) {
    MenuItemIndex item = static_cast<MenuItemIndex>(format + 1);
    SetPopUpMenuChooser(
        [](MenuRef, short, short, short, void* data) { return *static_cast<MenuItemIndex*>(data); }, &item);
    session.click(500, 140); // the format popup
    SetPopUpMenuChooser(nullptr, nullptr);
}

} // namespace

int runAuEditor(const EditorOptions& options) {
    if (options.window) {
        std::fprintf(stderr, "orbivox editor: the Audio Unit editor runs off-screen only\n");
        return 1;
    }
    // Enough outputs for every format asked for.
    uint32_t needed = 2;
    for (uint32_t format : options.formats)
        needed = std::max(needed, kSpeakerLayouts[format % kNumOutputFormats].channels);
    const uint32_t outputs = options.outputs.value_or(needed);
    AuViewSession session;
    if (OSStatus status = session.openEffect(1, outputs); status != noErr) {
        std::fprintf(stderr, "orbivox editor: the effect did not open for %u outputs (status %d)\n", outputs,
                     static_cast<int>(status));
        return 1;
    }
    if (OSStatus status = session.openView(); status != noErr) {
        std::fprintf(stderr, "orbivox editor: the view did not open (status %d)\n", static_cast<int>(status));
        return 1;
    }
    for (uint32_t format : options.formats) {
        if (format >= formatListSizeFor(static_cast<int32_t>(outputs))) {
            std::fprintf(stderr, "orbivox editor: format %u is not offered for %u outputs\n", format,
                         outputs);
            return 1;
        }
        chooseInFormatPopup(session, format);
        session.settle();
    }
    session.settle();
    std::string why;
    if (!writeThroughPrivateFile(
            options.outputPath, [&](const std::string& scratch) { return session.saveScreenshot(scratch); },
            why)) {
        std::fprintf(stderr, "orbivox editor: %s: %s\n", options.outputPath.c_str(), why.c_str());
        return 1;
    }
    return 0;
}

} // namespace orbivox::host
