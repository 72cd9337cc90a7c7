// What online play gives the lake world: the table the shell installs (InstallOnline,
// game/world/online.h), filled with the session's and the screens' own functions, and the hooks
// through which a session of the game reaches the game.
#pragma once

#include "game/online/session.h"
#include "game/world/online.h"

OnlineImports OnlineExports();
// The session's hooks into the running game (lake clock, livewell, trip conditions, tournament,
// screens, quick messages, chat, sound). The listing name and key come from the settings
// ("Multiplayer" "ListingGameName" and "ListingKey", defaulting to the built-in values), as do the
// listing master ("ListingMaster", no default: unset, nothing is announced; "ListingMasterPort",
// 27900) and the queries answered per address and second ("ListingQueryLimit", 4).
OnlineGameHooks GameOnlineHooks();

// Makes a session of the game (hooks and listing settings as above) the one session; one already
// there is destroyed first.
OnlineSession* CreateGameSession();
// Connect's transport kind for the multiplayer screens' games: a DirectPlay peer, which hosts and
// joins (kind 2, a client object, cannot host).
constexpr int32_t ONLINE_PEER_TRANSPORT = 1;

// Test seam: the transport every session of the game makes from now on (null: the DirectPlay
// transport).
void SetOnlineTransportMaker(TBComm* (*maker)(const OnlineConnectInfo& info));
