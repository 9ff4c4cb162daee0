// The editor's output-format menu: the effect's Output Mode list for the host's output channel count (any
// count outside 3..8 offers the two stereo formats), under the editor's own entry texts.
#pragma once

#include "vst_format_table.h"

#include <cstdint>

namespace orbivox {

// Menu texts by position with eight outputs; position 2 reads "3-ch LCR" with three outputs.
inline constexpr const char* kFormatMenuEntries[kNumOutputFormats] = {
    "2-ch Mixdown", "2-ch Binaural", "3-ch ITU",   "4-ch ITU",   "Quadraphonic",  "5-ch ITU",
    "Pentaphonic",  "5-ch MPEG-B",   "5-ch film",  "5.1-ch ITU", "5.1-ch MPEG-B", "5.1-ch film",
    "Hexaphonic",   "6.1-ch ITU",    "Octaphonic", "7.1-ch ITU",
};
inline constexpr const char* kFormatMenuEntryLcr = "3-ch LCR";

// The output count whose list the menu offers.
inline int32_t formatMenuOutputsFor(int32_t outputs) {
    return outputs >= 3 && outputs <= 8 ? outputs : 2;
}
inline int32_t formatMenuSizeFor(int32_t outputs) {
    return vstFormatListSize(formatMenuOutputsFor(outputs));
}
// The menu position of a format, or -1 when the list does not hold it.
inline int32_t menuPositionOfFormat(int32_t outputs, int32_t format) {
    return vstPositionOfFormat(formatMenuOutputsFor(outputs), format);
}
inline const char* formatMenuEntry(int32_t outputs, int32_t position) {
    if (position < 0 || position >= formatMenuSizeFor(outputs))
        return nullptr;
    return (position == 2 && formatMenuOutputsFor(outputs) == 3) ? kFormatMenuEntryLcr
                                                                 : kFormatMenuEntries[position];
}

} // namespace orbivox
