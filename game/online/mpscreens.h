// The multiplayer screens a lobby-launched game opens: the host screen and the joining player's
// wait screen, both modal.
// Least form: each notes its call (game/world/standins.h) and leaves the result word that the
// script chooses (TheOnlineScript, game/online/session.h).
#pragma once

void RunMPLanHost();
void RunMPRemoteWait();
