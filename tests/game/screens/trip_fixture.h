// What the fishing-trip and loading screens' tests share: the least main menu and background
// layouts those screens take away (the menu's play buttons and its angler selector are not in it).
#pragma once

constexpr const char* kTripMenuLayout =
    "widget 66 id=10005 x=10 y=10 caption=\"FISHING TRIP\"\n"
    "widget 66 id=10011 x=10 y=60 caption=\"QUIT\"\n";
constexpr const char* kTripBackgroundLayout = "widget 65 id=31000 x=0 y=0 width=64 height=64 border=0\n";
