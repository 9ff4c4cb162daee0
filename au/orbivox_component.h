// The effect component's registration and its exported entry.
#pragma once

#include "audio_unit_types.h"
#include "orbivox_identity.h"

// Type, subtype and manufacturer under which hosts register and find the effect.
inline constexpr ComponentDescription kOrbivoxComponentDescription = {
    kAudioUnitType_Effect, orbivox::kEffectSubtype, orbivox::kManufacturerCode, 0, 0};
// The same for its editor view, which the effect names as its user interface.
inline constexpr ComponentDescription kOrbivoxViewDescription = {
    kAudioUnitCarbonViewComponentType, orbivox::kViewSubtype, orbivox::kManufacturerCode, 0, 0};
inline constexpr const char* kOrbivoxEntryName = "OrbivoxEntry";

// Read-only property (global scope): why the last state restore was refused, as zero-terminated
// UTF-8 text in a place of kOrbivoxRestoreRefusalSize bytes; empty after an accepted one.
inline constexpr AudioUnitPropertyID kOrbivoxProperty_RestoreRefusal = 64000;
inline constexpr UInt32 kOrbivoxRestoreRefusalSize = 512;

// The bundle's exported Component Manager entry of the effect component.
extern "C" __attribute__((visibility("default"))) ComponentResult OrbivoxEntry(ComponentParameters* params,
                                                                               Handle storage);
