/*
 * Links a host's editor calls to a CFrame and the frame's edit brackets to the effect. The frame
 * is neither created nor destroyed here: a derived editor sets it, and until then the frame calls
 * do nothing or answer false.
 */
#include "aeffguieditor.h"

#include "audio_effect.h"

// Static, so one knob mode is shared by all editors; setKnobMode ignores unknown values.
long AEffGUIEditor::knobMode = kCircularMode;

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect_) : AEffEditor(effect_) {}

AEffGUIEditor::~AEffGUIEditor() = default;

bool AEffGUIEditor::getRect(ERect** ppRect) {
    if (!ppRect)
        return false;
    *ppRect = &rect;
    return true;
}

bool AEffGUIEditor::open(void* ptr) {
    systemWindow = ptr;
    return true;
}

void AEffGUIEditor::close() {
    systemWindow = nullptr;
}

void AEffGUIEditor::idle() {
    if (frame)
        frame->idle();
}

bool AEffGUIEditor::onKeyDown(CKeyCode& key) {
    // Only an answer of exactly 1 counts as a handled key.
    return frame && frame->keyDown(key) == 1;
}

bool AEffGUIEditor::onWheel(float distance) {
    if (!frame)
        return false;
    // The host passes no position, so the frame supplies the mouse location.
    CPoint where;
    frame->getCurrentMouseLocation(where);
    return frame->wheel(where, distance);
}

void AEffGUIEditor::setKnobMode(long mode) {
    if (mode == kCircularMode || mode == kRelativCircularMode || mode == kLinearMode)
        knobMode = mode;
}

void AEffGUIEditor::setParameter(long, float) {}

void AEffGUIEditor::beginEdit(long index) {
    if (effect)
        effect->beginEdit(static_cast<VstInt32>(index));
}

void AEffGUIEditor::endEdit(long index) {
    if (effect)
        effect->endEdit(static_cast<VstInt32>(index));
}

void AEffGUIEditor::doIdleStuff() {
    if (frame)
        frame->idle();
}
