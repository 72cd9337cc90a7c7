// The main menu screen.
// Least form: the type of the global that tells whether it shows.
#pragma once

class MainMenu {};
