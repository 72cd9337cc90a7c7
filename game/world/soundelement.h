// Looping game sounds whose volume, pan and pitch glide toward targets their owner changes from
// frame to frame (the boat's motors). Active elements sit in one list, in order of activation,
// that the frame loop's render slot steps once a frame; an element whose sound stopped starts it
// again. The owner makes, fills and owns the element; the list holds pointers only, and an
// element leaves it (Deactivate) before it is destroyed.
#pragma once

#include <cstdint>

#include "toolbox/tbarray.h"
#include "toolbox/tbtimer.h"

class SoundElement {
 public:
  SoundElement() = default;
  // Leaves the list, so that the list never names a destroyed element.
  virtual ~SoundElement();
  SoundElement(const SoundElement&) = delete;
  SoundElement& operator=(const SoundElement&) = delete;

  // Joins the list (an element already there keeps its place), restarts the timer and steps once.
  void Activate();
  // Leaves the list, stops the sound and zeroes volume, pan, frequency and delay; an element not
  // in the list is not touched.
  void Deactivate();
  // One step: the delay, a restart when the sound stopped, then each value moves by the fraction
  // elapsed / glide of its way to its target (all of it once the glide time has passed).
  virtual void Update();
  // Steps every active element once, in list order.
  static void UpdateAll();

  // Plays the id looped with pitch control; keeps the channel and gives it the current volume.
  void Play();
  void StopSound();
  bool IsPlaying() const;
  // Each passes the value to the channel when there is one and keeps it as the current value.
  void SetVolume(int32_t value);
  void SetPan(int32_t value);
  void SetFrequency(int32_t value);

  bool IsActive() const;

  TBTimer timer{0xFFFFFFFFu, true};  // restarts at each reading: the time between two updates
  int32_t soundId = 0;
  int32_t channel = 0;        // what the device answered for the playing sound; 0 = none
  int32_t playParameter = 0;  // the second value of every play
  int16_t startDelay = 0;     // ms left before the sound starts; 0 = none
  int16_t glideTime = 0;      // ms
  int16_t volume = 0;
  int16_t targetVolume = 0;
  int16_t pan = 0;
  int16_t targetPan = 0;
  int32_t frequency = 0;
  int32_t targetFrequency = 0;  // 0 leaves the frequency alone

  // The active elements.
  static TBArray<SoundElement*> Active;
};
