/*
 * Queues parameter, gesture and property notifications per listener and hands them out later, when
 * the listener's owner asks for them. A sender's event is matched against the registrations of
 * every other listener and copied into the pending list of each match. Dispatching takes that list
 * in one piece and runs the callbacks from it. One mutex guards the list of live listeners and
 * everything inside them, and it is released before a callback or an audio unit is called.
 */
#include "parameter_listener.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "audio_unit_api.h"

namespace {
// Serves two lists: in registrations the event is the pattern to match, in pending it is a copy of
// the event that was sent, paired with the object of the matching registration.
struct Registration {
    void* object;
    AudioUnitEvent event;
};

// Compares what two events refer to. Property events match only each other, since they use the
// other union member. For the remaining types only the parameter is compared, so a gesture and a
// value change on one parameter count as the same target; callers therefore compare mEventType as
// well.
bool sameTarget(const AudioUnitEvent& a, const AudioUnitEvent& b) {
    if (a.mEventType == kAudioUnitEvent_PropertyChange || b.mEventType == kAudioUnitEvent_PropertyChange) {
        const AudioUnitProperty& x = a.mArgument.mProperty;
        const AudioUnitProperty& y = b.mArgument.mProperty;
        return a.mEventType == b.mEventType && x.mAudioUnit == y.mAudioUnit &&
               x.mPropertyID == y.mPropertyID && x.mScope == y.mScope && x.mElement == y.mElement;
    }
    const AudioUnitParameter& x = a.mArgument.mParameter;
    const AudioUnitParameter& y = b.mArgument.mParameter;
    return x.mAudioUnit == y.mAudioUnit && x.mParameterID == y.mParameterID && x.mScope == y.mScope &&
           x.mElement == y.mElement;
}

// Not recursive: a function that holds it must not call another one that locks it.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

// Uses the steady clock, so changing the system time neither delays nor hastens a delivery.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

struct AUListenerBase {
    // The create functions set exactly one of the two procs, and dispatch picks the callback form
    // by testing this one.
    AUParameterListenerProc parameterProc = nullptr;
    AUEventListenerProc eventProc = nullptr;
    void* refCon = nullptr;
    double interval = 0.0;
    // Far enough in the past that the first dispatch is due at once, whatever the interval.
    double lastDelivery = -1e300;
    std::vector<Registration> registrations;
    std::vector<Registration> pending;
};

namespace {
// Callers must hold registryMutex while they use the returned list.
std::vector<AUListenerBase*>& listeners() {
    static std::vector<AUListenerBase*> all;
    return all;
}

// Takes ownership of l: it is either published in the list or, when there is nowhere to store the
// handle, deleted here.
OSStatus create(AUListenerBase* l, AUParameterListenerRef* out) {
    if (!out) {
        delete l;
        return paramErr;
    }
    std::lock_guard<std::mutex> lock(registryMutex());
    listeners().push_back(l);
    *out = l;
    return noErr;
}

// Compares addresses only, so a null or already disposed handle is turned down without being
// dereferenced. The caller holds the mutex.
bool known(AUListenerBase* l) {
    auto& all = listeners();
    return std::find(all.begin(), all.end(), l) != all.end();
}

OSStatus addRegistration(AUListenerBase* l, void* object, const AudioUnitEvent& e) {
    std::lock_guard<std::mutex> lock(registryMutex());
    if (!known(l)) {
        return paramErr;
    }
    // Duplicates are kept: with interval 0, a pair added twice is queued twice for each
    // notification, and one removal erases both.
    l->registrations.push_back({object, e});
    return noErr;
}

OSStatus removeRegistration(AUListenerBase* l, void* object, const AudioUnitEvent& e) {
    std::lock_guard<std::mutex> lock(registryMutex());
    if (!known(l)) {
        return paramErr;
    }
    auto& r = l->registrations;
    r.erase(std::remove_if(r.begin(), r.end(),
                           [&](const Registration& x) {
                               // Object, event type and target must all agree, so removing one
                               // object's registration leaves other objects on the same parameter
                               // registered.
                               return x.object == object && x.event.mEventType == e.mEventType &&
                                      sameTarget(x.event, e);
                           }),
            r.end());
    return noErr;
}

AudioUnitEvent parameterEvent(const AudioUnitParameter& p) {
    AudioUnitEvent e{};
    e.mEventType = kAudioUnitEvent_ParameterValueChange;
    e.mArgument.mParameter = p;
    return e;
}
} // namespace

OSStatus AUListenerCreate(AUParameterListenerProc proc, void* refCon, Float32 notificationInterval,
                          AUParameterListenerRef* outListener) {
    if (!proc) {
        return paramErr;
    }
    auto* l = new AUListenerBase();
    l->parameterProc = proc;
    l->refCon = refCon;
    // Zero, negative and NaN intervals all become 0.0, the value that turns coalescing and spacing
    // off.
    l->interval = notificationInterval > 0 ? notificationInterval : 0.0;
    return create(l, outListener);
}

OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* refCon, Float32 notificationInterval, Float32,
                               AUEventListenerRef* outListener) {
    if (!proc) {
        return paramErr;
    }
    auto* l = new AUListenerBase();
    l->eventProc = proc;
    l->refCon = refCon;
    l->interval = notificationInterval > 0 ? notificationInterval : 0.0;
    return create(l, outListener);
}

OSStatus AUListenerDispose(AUParameterListenerRef listener) {
    // Taking the listener off the list and deleting it under one lock keeps a concurrent notify
    // from reaching a half-removed listener. Its undelivered events go with it.
    std::lock_guard<std::mutex> lock(registryMutex());
    auto& all = listeners();
    auto it = std::find(all.begin(), all.end(), listener);
    if (it == all.end()) {
        return paramErr;
    }
    all.erase(it);
    delete listener;
    return noErr;
}

OSStatus AUListenerAddParameter(AUParameterListenerRef listener, void* object,
                                const AudioUnitParameter* parameter) {
    return parameter ? addRegistration(listener, object, parameterEvent(*parameter)) : OSStatus(paramErr);
}

OSStatus AUListenerRemoveParameter(AUParameterListenerRef listener, void* object,
                                   const AudioUnitParameter* parameter) {
    return parameter ? removeRegistration(listener, object, parameterEvent(*parameter)) : OSStatus(paramErr);
}

OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* object, const AudioUnitEvent* event) {
    return event ? addRegistration(listener, object, *event) : OSStatus(paramErr);
}

OSStatus AUEventListenerRemoveEventType(AUEventListenerRef listener, void* object,
                                        const AudioUnitEvent* event) {
    return event ? removeRegistration(listener, object, *event) : OSStatus(paramErr);
}

OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void*, const AudioUnitEvent* event) {
    if (!event) {
        return paramErr;
    }
    std::lock_guard<std::mutex> lock(registryMutex());
    for (AUListenerBase* l : listeners()) {
        // A null sender equals no listed listener, so then nobody is skipped.
        if (l == sendingListener) {
            continue;
        }
        for (const Registration& r : l->registrations) {
            if (r.event.mEventType != event->mEventType || !sameTarget(r.event, *event)) {
                continue;
            }
            // The object is part of the test, so two objects registered for the same parameter
            // each get their own entry.
            bool waiting = std::any_of(l->pending.begin(), l->pending.end(), [&](const Registration& p) {
                return p.object == r.object && p.event.mEventType == event->mEventType &&
                       sameTarget(p.event, *event);
            });
            // With interval 0.1, three changes of one parameter before a dispatch leave one entry,
            // and the callback gets the value current at delivery. With interval 0 the same
            // changes leave three entries.
            if (l->interval == 0.0 || !waiting) {
                l->pending.push_back({r.object, *event});
            }
        }
    }
    return noErr;
}

OSStatus AUParameterListenerNotify(AUParameterListenerRef sendingListener, void* sendingObject,
                                   const AudioUnitParameter* parameter) {
    if (!parameter) {
        return paramErr;
    }
    AudioUnitEvent e = parameterEvent(*parameter);
    return AUEventListenerNotify(sendingListener, sendingObject, &e);
}

OSStatus AUParameterSet(AUParameterListenerRef sendingListener, void* sendingObject,
                        const AudioUnitParameter* parameter, AudioUnitParameterValue value,
                        UInt32 bufferOffset) {
    if (!parameter) {
        return paramErr;
    }
    // Runs before any notification is queued, so a listener dispatching right afterwards reads the
    // new value. If the unit refuses the value, nobody is notified.
    OSStatus r = AudioUnitSetParameter(parameter->mAudioUnit, parameter->mParameterID, parameter->mScope,
                                       parameter->mElement, value, bufferOffset);
    if (r != noErr) {
        return r;
    }
    return AUParameterListenerNotify(sendingListener, sendingObject, parameter);
}

UInt32 AUListenerDispatchPending(AUParameterListenerRef listener) {
    std::vector<Registration> due;
    AUParameterListenerProc parameterProc;
    AUEventListenerProc eventProc;
    void* refCon;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        // An empty queue returns before lastDelivery is touched, so idle polling does not postpone
        // the next delivery.
        if (!known(listener) || listener->pending.empty()) {
            return 0;
        }
        double now = nowSeconds();
        // Events that come too early stay queued. With interval 0.1 and a delivery at 5.00, a call
        // at 5.05 returns 0 and one at 5.12 delivers.
        if (listener->interval > 0 && now - listener->lastDelivery < listener->interval) {
            return 0;
        }
        listener->lastDelivery = now;
        // Leaves pending empty, so events sent from within the callbacks wait for a later dispatch
        // instead of extending this loop.
        due.swap(listener->pending);
        // Copied while locked because the loop below runs unlocked, and a callback may dispose of
        // this very listener.
        parameterProc = listener->parameterProc;
        eventProc = listener->eventProc;
        refCon = listener->refCon;
    }
    for (const Registration& r : due) {
        // Gesture and property events carry no value and pass this 0 on.
        AudioUnitParameterValue value = 0;
        if (r.event.mEventType == kAudioUnitEvent_ParameterValueChange) {
            const AudioUnitParameter& p = r.event.mArgument.mParameter;
            AudioUnitGetParameter(p.mAudioUnit, p.mParameterID, p.mScope, p.mElement, &value);
        }
        if (parameterProc) {
            // The parameter pointer refers into the local due list, so it is valid only during the
            // callback.
            parameterProc(refCon, r.object, &r.event.mArgument.mParameter, value);
        } else {
            eventProc(refCon, r.object, &r.event, 0, value);
        }
    }
    return UInt32(due.size());
}
