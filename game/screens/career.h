// The running career: its events over a season.
// Least form: the next-event flag the play loop reads and the per-frame event step, which notes
// its call (game/world/standins.h).
#pragma once

class Career {
 public:
  // The career's per-frame event step.
  void AdvanceEvent();

  bool nextEvent = false;  // the start of the next event is flagged; the play loop clears it
};
