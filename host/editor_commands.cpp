/*
 * Hands the options to the Audio Unit or VST editor, if compiled in, and answers any other build
 * name with an error and exit code 1.
 */
#include "editor_commands.h"

#include <cstdio>

namespace orbivox::host {

int runEditorCommand(const EditorOptions& options) {
#ifdef ORBIVOX_HAVE_AU_EDITOR
    if (options.build == "au") {
        return runAuEditor(options);
    }
#endif
#ifdef ORBIVOX_HAVE_VST_EDITOR
    if (options.build == "vst") {
        return runVstEditor(options);
    }
#endif
    std::fprintf(stderr, "orbivox editor: editor for this build is not available (--build %s)\n",
                 options.build.c_str());
    return 1;
}

} // namespace orbivox::host
