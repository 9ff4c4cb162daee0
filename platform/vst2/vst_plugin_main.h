// The entry of a VST plug-in: the factory that the product defines, and the two exported entry
// names of Linux hosts (VSTPluginMain, and main for older hosts).
#pragma once

#include "audio_effect.h"

// Defined by the product: makes one effect for the host callback (nullptr on failure).
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);
