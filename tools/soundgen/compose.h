// The music of the default data set, composed from a seed: loops of chords, a bass, a melody and
// percussion that run on seamlessly from their last frame to their first, and the catch fanfares.
#pragma once

#include <string_view>

#include "tools/soundgen/synth.h"

namespace compose {

enum class Mood { CALM, FIGHT };

// A loop of whole bars, as near to seconds as the seed's tempo allows and within 20 to 40 s: the
// tails of the last notes run on into its start. Finished (no offset, peak 0.7).
synth::Samples Music(std::string_view name, Mood mood, double seconds, int rate);

// A fanfare of level 0 (plain), 1 (big) or 2 (a record), a few seconds long. Finished.
synth::Samples Fanfare(std::string_view name, int level, int rate);

}  // namespace compose
