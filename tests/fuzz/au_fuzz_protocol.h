// How the Audio Unit component target reads its input: each call begins with one byte choosing
// the kind of call, then that call's arguments.
#pragma once

#include <cstdint>

#include "fuzz_table.h"

namespace orbivox::fuzz {

enum class AuCall : uint8_t {
    Initialize,
    Uninitialize,
    StreamFormat, // a stream format of any content on any scope and element
    SetProperty,  // a known property with a well-formed or a malformed value
    GetProperty,  // any property into a buffer of any size
    SetParameter, // any ID, scope, element and value
    GetParameter,
    Schedule,    // a list of scheduled parameter events
    Render,      // any frame count into a buffer list of any shape
    HostAnswers, // what the input and tempo callbacks answer next
    RawSelector, // any selector with zero arguments
    Reopen,      // close the instance and open a fresh one
};

inline constexpr AuCall kAuCallOfByte[] = {
    AuCall::Initialize,  AuCall::Uninitialize, AuCall::StreamFormat, AuCall::SetProperty,
    AuCall::GetProperty, AuCall::SetParameter, AuCall::SetParameter, AuCall::GetParameter,
    AuCall::Schedule,    AuCall::Render,       AuCall::Render,       AuCall::HostAnswers,
    AuCall::RawSelector, AuCall::Reopen,
};
inline constexpr uint32_t kAuCallBytes = sizeof(kAuCallOfByte) / sizeof(kAuCallOfByte[0]);

inline constexpr uint8_t auCallByte(AuCall call) {
    return positionIn(kAuCallOfByte, call);
}

// Ranges of the small integers drawn for each argument.
inline constexpr int32_t kAuScopeLow = -1, kAuScopeHigh = 4;
inline constexpr int32_t kAuElementLow = -1, kAuElementHigh = 3;
inline constexpr int32_t kAuParamLow = -1, kAuParamHigh = 16;
inline constexpr int32_t kAuChannelsLow = 0, kAuChannelsHigh = 10;
inline constexpr int32_t kAuFramesLow = 0, kAuFramesHigh = 1200;
inline constexpr int32_t kAuPropertyLow = -1, kAuPropertyHigh = 30;

} // namespace orbivox::fuzz
