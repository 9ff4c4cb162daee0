// AEffGUIEditor: the VST editor base on this kit. It answers the host's editor requests (size, open, idle,
// close) for a CFrame and passes the frame's edit brackets on to the effect.
#pragma once

#include "aeff_editor.h"
#include "vstgui.h"

class AudioEffect;

class AEffGUIEditor : public AEffEditor, public VSTGUIEditorInterface {
public:
    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override;

    AudioEffect* getEffect() const { return effect; }
    // effEditGetRect: the rectangle the derived editor filled.
    bool getRect(ERect** ppRect) override;
    // effEditOpen: records the host window; the derived editor builds its frame.
    bool open(void* ptr) override;
    // effEditClose: the derived editor destroys its frame first.
    void close() override;
    // effEditIdle (UI thread): the frame handles its window's events and redraws what is dirty.
    void idle() override;
    bool isOpen() const { return frame != nullptr; }

    // The host's key and wheel hooks and its knob mode.
    virtual bool onKeyDown(CKeyCode& key);
    virtual bool onWheel(float distance);
    static void setKnobMode(long mode);
    long getKnobMode() const override { return knobMode; }

    // Told of a parameter change by a host that forwards them; nothing by default.
    virtual void setParameter(long index, float value);

    // The frame's edit brackets, to the effect and from there to the host (requests 43 and 44).
    void beginEdit(long index) override;
    void endEdit(long index) override;
    // Inside a control's mouse drag: redraw what changed.
    void doIdleStuff() override;

    CFrame* getFrame() const { return frame; }

protected:
    ERect rect{};
    CFrame* frame = nullptr;

private:
    static long knobMode;
};
