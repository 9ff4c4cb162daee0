// The editor base that the effect's dispatcher talks to. An editor attaches itself to its effect
// when it is constructed (which raises the host record's has-editor flag); the effect owns it and
// destroys it. Derived editors (the VSTGUI layer) override the four operations below.
#pragma once

#include "vst_abi.h"

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect);
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // effEditGetRect: stores a pointer to the editor's own persistent rectangle; false when none.
    virtual bool getRect(ERect** rect) {
        *rect = nullptr;
        return false;
    }
    // effEditOpen: ptr is the parent window (an X11 Window id on Linux); true when the editor opened.
    virtual bool open(void* ptr) {
        systemWindow = ptr;
        return false;
    }
    // effEditClose.
    virtual void close() { systemWindow = nullptr; }
    // effEditIdle: the host's periodic user-interface tick while the editor is open.
    virtual void idle() {}

    AudioEffect* getEffect() const { return effect; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};
