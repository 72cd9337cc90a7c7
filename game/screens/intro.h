// The screens of a normal start: the background, the maker's intro and the intro movies.
// Least form: each notes its call (game/world/standins.h). The intro opens the lake that the test
// settings name (platform/testsettings.h) through the loading screen.
#pragma once

// Opens the background screen when it is not open.
void ShowBackground();
// The maker's intro screen, the first screen of a normal start.
void CreateBrackwenIntro();
// The intro movies one after the other; a key or a quit skips.
void PlayIntroMovies();
// The help screen over whatever is open (the help key).
void RunHelp();
