// The online session: the players of a multiplayer game, the host, the status flags and the game
// messages.
// Least form: a scriptable double. Connect makes no transport unless the script says so (so the
// lobby road fails as it must without one); CheckMaster and GetMyStatusFlags answer from the
// script; the other calls note themselves (game/world/standins.h). The session's messages come
// with online play's own work.
#pragma once

#include <cstdint>

#include "game/world/online.h"

// What the next sessions and the multiplayer screens answer; tests set it.
struct OnlineScript {
  bool connectMakesTransport = false;
  bool master = false;
  uint32_t statusFlags = 0;
  int32_t hostResult = 0;  // the result word RunMPLanHost leaves
  int32_t waitResult = 0;  // the result word RunMPRemoteWait leaves
};

extern OnlineScript TheOnlineScript;

class OnlineSession {
 public:
  OnlineSession() = default;
  // Disconnects, destroying the transport.
  ~OnlineSession();
  OnlineSession(const OnlineSession&) = delete;
  OnlineSession& operator=(const OnlineSession&) = delete;

  bool Connect(OnlineTransport transport);
  void Disconnect(bool destroy);
  bool CheckMaster() const { return TheOnlineScript.master; }
  uint32_t GetMyStatusFlags() const { return TheOnlineScript.statusFlags; }
  void Poll();
  int32_t SendChat(uint32_t to, int32_t kind, const char* text);
  void SendClock();
  void SendSetFlags(uint32_t flags, uint32_t to);

  bool hasTransport = false;
};

// The one session, null when there is none.
extern OnlineSession* TheOnlineSession;
