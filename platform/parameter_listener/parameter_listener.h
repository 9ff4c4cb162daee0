// The Audio Unit parameter-listener service: parameter listeners and event listeners, each
// delivered on the listener's own thread. Notifications are queued when they are sent (any
// thread, never calling back on the sender's thread); the listener's owner delivers them by
// calling AUListenerDispatchPending on its own thread, as its run loop would.
#pragma once

#include "audio_unit_types.h"

typedef struct AUListenerBase* AUParameterListenerRef;
typedef AUParameterListenerRef AUEventListenerRef;

typedef void (*AUParameterListenerProc)(void* refCon, void* object, const AudioUnitParameter* parameter,
                                        AudioUnitParameterValue value);

typedef UInt32 AudioUnitEventType;
enum : AudioUnitEventType {
    kAudioUnitEvent_ParameterValueChange = 0,
    kAudioUnitEvent_BeginParameterChangeGesture = 1,
    kAudioUnitEvent_EndParameterChangeGesture = 2,
    kAudioUnitEvent_PropertyChange = 3,
};

struct AudioUnitProperty {
    AudioUnit mAudioUnit;
    AudioUnitPropertyID mPropertyID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

struct AudioUnitEvent {
    AudioUnitEventType mEventType;
    union {
        AudioUnitParameter mParameter;
        AudioUnitProperty mProperty;
    } mArgument;
};

typedef void (*AUEventListenerProc)(void* refCon, void* object, const AudioUnitEvent* event,
                                    UInt64 eventHostTime, AudioUnitParameterValue parameterValue);

// A parameter listener. notificationInterval (seconds) > 0 coalesces: a parameter already
// waiting is not queued again, and deliveries are at least that far apart. 0 delivers every
// notification, in the order sent.
OSStatus AUListenerCreate(AUParameterListenerProc proc, void* refCon, Float32 notificationInterval,
                          AUParameterListenerRef* outListener);
OSStatus AUListenerDispose(AUParameterListenerRef listener);
// Registers (object, parameter): notifications for that parameter reach proc with that object.
OSStatus AUListenerAddParameter(AUParameterListenerRef listener, void* object,
                                const AudioUnitParameter* parameter);
OSStatus AUListenerRemoveParameter(AUParameterListenerRef listener, void* object,
                                   const AudioUnitParameter* parameter);

// An event listener: parameter value changes, gestures and property changes. The granularity is
// kept for the interface and not used.
OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* refCon, Float32 notificationInterval,
                               Float32 valueChangeGranularity, AUEventListenerRef* outListener);
OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* object, const AudioUnitEvent* event);
OSStatus AUEventListenerRemoveEventType(AUEventListenerRef listener, void* object,
                                        const AudioUnitEvent* event);

// Any thread. Queues the change for every listener registered for it except the sending
// listener. The value is read (AudioUnitGetParameter) when the notification is delivered.
OSStatus AUParameterListenerNotify(AUParameterListenerRef sendingListener, void* sendingObject,
                                   const AudioUnitParameter* parameter);
OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void* sendingObject,
                               const AudioUnitEvent* event);
// Sets the parameter on its unit, then notifies the other listeners.
OSStatus AUParameterSet(AUParameterListenerRef sendingListener, void* sendingObject,
                        const AudioUnitParameter* parameter, AudioUnitParameterValue value,
                        UInt32 bufferOffset);

// The listener's own thread: delivers what is queued and due. Returns the number delivered.
UInt32 AUListenerDispatchPending(AUParameterListenerRef listener);
