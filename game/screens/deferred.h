// The one-shot deferred call: code that must leave every open modal screen queues a call, every
// modal run ends at the end of its frame, and the main loop's next update runs the call once.
#pragma once

// Sets the leave flag and stores the call (a later queue replaces it).
void QueueDeferredCall(void (*call)());
// The main loop's update only: runs a stored call once and clears it first.
void RunDeferredCall();
