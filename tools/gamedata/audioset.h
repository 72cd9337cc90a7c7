// The game's sounds for the default data set: "Audio.tbv" with a short sound for every id the
// game plays (tones for the interface, the exclamations and the splashes, noise for the rain and
// the lake's ambience, a slowly rising hum for the motors) and one music track, "sx_4001.wav".
// Each is a PCM file written by tools/soundgen, named as the sound devices look them up.
#pragma once

#include <string>
#include <vector>

#include "tools/volpack/volpack.h"

// The members of "Audio.tbv", in id order.
std::vector<VolpackMember> AudioSetMembers();

// Writes "Audio.tbv" into the folder (which must exist). False, with a reason.
bool WriteAudioSet(const std::string& folder, std::string& error);
