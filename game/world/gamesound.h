// The game's sound devices, music playlist and lake ambience.
// Least form: the calls start-up and the frame loop make; the devices, preloads and playlist come
// with the game sound's own work. They note their calls.
#pragma once

// Start-up, after the window and before the first scene: the effects device and its preloads.
void SetUpSound();
// Start-up, after SetUpSound: the music stream device.
void SetUpStreamSound();
// Once a frame, from the frame loop's update: the music playlist step.
void UpdateMusic();
