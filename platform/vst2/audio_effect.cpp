/*
 * Connects the C-style AEffect record that a VST 2 host holds to a C++ effect object. The
 * constructor fills the record with static entry points and stores the object's address in it;
 * each forwarding entry point recovers the object from there and calls the matching method. Host
 * requests by opcode pass through dispatcher, which checks arguments before calling the effect or
 * its editor. Calls in the other direction go through callHost. The effect owns its editor, and an
 * effClose request destroys both.
 */
#include "audio_effect.h"

#include <cmath>
#include <cstring>

#include "vst_host_strings.h"

// Runs before the derived editor is constructed, so the effect may only store the pointer here and
// not call the editor's virtual methods yet.
AEffEditor::AEffEditor(AudioEffect* owner) : effect(owner) {
    if (effect != nullptr) {
        effect->setEditor(this);
    }
}

// Negative counts become 0, which makes the program range check in dispatcher reject every index.
AudioEffect::AudioEffect(audioMasterCallback host, VstInt32 programs, VstInt32 params)
    : audioMaster(host), numPrograms(programs < 0 ? 0 : programs), numParams(params < 0 ? 0 : params) {
    // Clears the fields not assigned below, including flags, which setFlag later changes bit by
    // bit.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffectClass;
    cEffect.process = processClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = vstFourCharCode("NoEf");
    cEffect.version = 1;
    cEffect.processReplacing = processClassReplacing;
    cEffect.processDoubleReplacing = processClassDoubleReplacing;
}

AudioEffect::~AudioEffect() {
    // The member is cleared first, so code reached from the editor's destructor finds no editor.
    // The derived effect is already destroyed by now, so that destructor must not rely on it.
    AEffEditor* owned = editor;
    editor = nullptr;
    delete owned;
}

void AudioEffect::setFlag(VstInt32 flag, bool state) {
    if (state) {
        cEffect.flags |= flag;
    } else {
        cEffect.flags &= ~flag;
    }
}

// Keeps the has-editor flag in step with the pointer; passing null clears it.
void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    setFlag(effFlagsHasEditor, newEditor != nullptr);
}

// Without a host callback the answer is 0, so beginEdit and endEdit then return false.
VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return audioMaster != nullptr ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    // Applied locally before the host is told, so a host that reads the parameter back during the
    // callback does not get ahead of the change.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

bool AudioEffect::beginEdit(VstInt32 index) {
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffect::endEdit(VstInt32 index) {
    return callHost(audioMasterEndEdit, index) != 0;
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        // The effect must have been created with new. The host's AEffect record is a member and
        // disappears too, so no member may be touched after this line.
        delete this;
        return 1;
    case effSetProgram:
        // Tested at full width before narrowing: with a 64-bit value, 4294967296 would otherwise
        // turn into program 0. With 16 programs, 0 to 15 pass.
        if (value >= 0 && value < numPrograms) {
            setProgram(static_cast<VstInt32>(value));
        }
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (ptr != nullptr) {
            HostText text(static_cast<const char*>(ptr));
            setProgramName(text.data());
        }
        return 0;
    case effGetProgramName:
        // The getter is passed as a lambda together with the length limit, so it writes to the
        // buffer writeHostText gives it. The parameter texts below work the same way.
        return writeHostText(ptr, kVstMaxProgNameLen, [&](char* t) { getProgramName(t); });
    case effGetParamLabel:
        return writeHostText(ptr, kVstExtMaxParamStrLen, [&](char* t) { getParameterLabel(index, t); });
    case effGetParamDisplay:
        return writeHostText(ptr, kVstExtMaxParamStrLen, [&](char* t) { getParameterDisplay(index, t); });
    case effGetParamName:
        return writeHostText(ptr, kVstExtMaxParamStrLen, [&](char* t) { getParameterName(index, t); });
    case effSetSampleRate:
        // Zero, negative, infinite and NaN rates are ignored, and the previous rate stays in
        // force.
        if (std::isfinite(opt) && opt > 0.0f) {
            setSampleRate(opt);
        }
        return 0;
    case effSetBlockSize:
        // The upper bound is the largest VstInt32, so the cast cannot change the value.
        if (value > 0 && value <= 0x7FFFFFFF) {
            setBlockSize(static_cast<VstInt32>(value));
        }
        return 0;
    case effMainsChanged:
        if (value != 0) {
            resume();
        } else {
            suspend();
        }
        return 0;
    case effEditGetRect:
        if (ptr == nullptr) {
            return 0;
        }
        *static_cast<ERect**>(ptr) = nullptr;
        // The host's pointer was set to null just above, so it reads null rather than a stale
        // value when there is no editor.
        return editor != nullptr && editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        return editor != nullptr && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor != nullptr) {
            editor->close();
        }
        return 0;
    case effEditIdle:
        if (editor != nullptr) {
            editor->idle();
        }
        return 0;
    case effGetChunk:
        // In VST 2 a nonzero index asks for the current program alone and 0 for the whole bank.
        return ptr != nullptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
        // Here value is the byte count; it must fit VstInt32, and a length of 0 is still passed
        // on.
        return ptr != nullptr && value >= 0 && value <= 0x7FFFFFFF
                   ? setChunk(ptr, static_cast<VstInt32>(value), index != 0)
                   : 0;
    default:
        return 0;
    }
}

VstIntPtr AudioEffect::dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                           void* ptr, float opt) {
    if (e == nullptr || e->object == nullptr) {
        return 0;
    }
    // Nothing is read from e after this call, because effClose destroys the record it points to.
    return static_cast<AudioEffect*>(e->object)->dispatcher(opcode, index, value, ptr, opt);
}

// The accumulating form of old hosts is not offered: it leaves the host's buffers as they are.
void AudioEffect::processClass(AEffect*, float**, float**, VstInt32) {}

void AudioEffect::processClassReplacing(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
    // With no object to forward to, the output buffers are left untouched.
    if (e != nullptr && e->object != nullptr) {
        static_cast<AudioEffect*>(e->object)->processReplacing(inputs, outputs, sampleFrames);
    }
}

void AudioEffect::processClassDoubleReplacing(AEffect* e, double** inputs, double** outputs,
                                              VstInt32 sampleFrames) {
    if (e != nullptr && e->object != nullptr) {
        static_cast<AudioEffect*>(e->object)->processDoubleReplacing(inputs, outputs, sampleFrames);
    }
}

void AudioEffect::setParameterClass(AEffect* e, VstInt32 index, float value) {
    if (e != nullptr && e->object != nullptr) {
        // Goes to setParameter, not setParameterAutomated, so this path does not itself report the
        // host's own change back to it.
        static_cast<AudioEffect*>(e->object)->setParameter(index, value);
    }
}

float AudioEffect::getParameterClass(AEffect* e, VstInt32 index) {
    if (e == nullptr || e->object == nullptr) {
        return 0.0f;
    }
    return static_cast<AudioEffect*>(e->object)->getParameter(index);
}
