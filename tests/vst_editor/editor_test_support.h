// Test rig for the VST editor: an effect with a recording host callback, its editor opened off-screen with
// the generated pictures, and helpers to click, drag, scroll and read pixels.
#pragma once

#include "editor_layout.h"
#include "format_menu.h"
#include "format_screen.h"
#include "ov_editor.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace orbivox::test {

// What the effect asked of its host: every begin-edit (43) and end-edit (44) with its index.
struct HostLog {
    std::vector<std::pair<VstInt32, VstInt32>> edits; // opcode, index
    int automations = 0;                              // audioMasterAutomate: the editor sends none
    static HostLog* current;
    static VstIntPtr callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float) {
        if (opcode == audioMasterVersion)
            return 2400;
        if (current && (opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit))
            current->edits.emplace_back(opcode, index);
        if (current && opcode == audioMasterAutomate)
            ++current->automations;
        return 0;
    }
};

inline void useGeneratedPictures() {
    CBitmap::setResourceDirectory(ORBIVOX_VST_RESOURCES);
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        useGeneratedPictures();
        HostLog::current = &log;
        effect = std::make_unique<OrbivoxVST>(&HostLog::callback);
        editor = dynamic_cast<OVEditor*>(effect->getEditor());
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override {
        effect.reset();
        HostLog::current = nullptr;
    }

    // The host's arrangement request: inputs and outputs channels.
    void arrange(VstInt32 inputs, VstInt32 outputs) {
        VstSpeakerArrangement in{}, out{};
        in.numChannels = inputs;
        out.numChannels = outputs;
        effect->setSpeakerArrangement(&in, &out);
    }
    // Arranges, then picks a format by menu position the way a host picks one, then opens off-screen.
    void openWith(VstInt32 outputs, int32_t format, VstInt32 inputs = 2) {
        arrange(inputs, outputs);
        chooseFormatThroughHost(outputs, format);
        ASSERT_TRUE(editor->open(nullptr));
    }
    // Sets the effect's format through parameter 13 as a host would, by its position in the offered list.
    void chooseFormatThroughHost(VstInt32 outputs, int32_t format) {
        const int32_t size = formatMenuSizeFor(outputs);
        const int32_t position = menuPositionOfFormat(outputs, format);
        ASSERT_GE(position, 0) << "format " << format << " is not offered for " << outputs << " outputs";
        effect->setParameter(kVstParamOutputMode, size == 2 ? static_cast<float>(position)
                                                            : (position + 0.5f) / static_cast<float>(size));
        ASSERT_EQ(effect->getOutputFormat(), format);
    }

    CFrame* frame() const { return editor->getFrame(); }
    static CPoint centre(const CControl* c) {
        const CRect& r = c->getViewSize();
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void click(const CPoint& where, long buttons = kLButton) { frame()->mouseDown(where, buttons); }
    // Press at from, move through the steps with the buttons held, release at the last one.
    void drag(const CPoint& from, std::vector<CPoint> path, long buttons = kLButton) {
        std::vector<CPointerStep> steps;
        for (const CPoint& p : path)
            steps.push_back({p, buttons});
        if (!path.empty())
            steps.push_back({path.back(), 0});
        frame()->scriptPointer(std::move(steps));
        frame()->mouseDown(from, buttons);
    }
    // Chooses a menu entry as the user would: click on the menu, pick entry.
    void choose(COptionMenu* menu, long entry) {
        frame()->setMenuChooser([entry](const std::vector<std::string>&, long) { return entry; });
        click(centre(menu));
        frame()->setMenuChooser(nullptr);
    }

    HostLog log;
    std::unique_ptr<OrbivoxVST> effect;
    OVEditor* editor = nullptr;
};

// ARGB of the frame's picture at (x, y), after the frame has drawn what is dirty.
inline uint32_t pixelAt(CFrame* frame, int x, int y) {
    frame->idle();
    cairo_surface_t* s = frame->getScreen();
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    return reinterpret_cast<const uint32_t*>(data + cairo_image_surface_get_stride(s) * y)[x];
}

// Whether the area shows exactly what the background picture has there.
inline bool showsBackground(CFrame* frame, CBitmap* background, const CRect& area) {
    frame->idle();
    cairo_surface_t* s = frame->getScreen();
    cairo_surface_t* b = background->getSurface();
    cairo_surface_flush(s);
    cairo_surface_flush(b);
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const uint32_t a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                                 cairo_image_surface_get_stride(s) * y)[x];
            const uint32_t c = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) +
                                                                 cairo_image_surface_get_stride(b) * y)[x];
            if (a != c)
                return false;
        }
    return true;
}

} // namespace orbivox::test
