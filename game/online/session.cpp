#include "game/online/session.h"

#include "game/world/standins.h"

OnlineScript TheOnlineScript;
OnlineSession* TheOnlineSession = nullptr;

OnlineSession::~OnlineSession() {
  Disconnect(true);
  if (TheOnlineSession == this) TheOnlineSession = nullptr;
}

bool OnlineSession::Connect(OnlineTransport transport) {
  NoteStandIn("OnlineSession::Connect %d", static_cast<int>(transport));
  hasTransport = TheOnlineScript.connectMakesTransport;
  return hasTransport;
}

void OnlineSession::Disconnect(bool destroy) {
  NoteStandIn("OnlineSession::Disconnect %d", destroy ? 1 : 0);
  if (destroy) hasTransport = false;
}

void OnlineSession::Poll() { NoteStandIn("OnlineSession::Poll"); }

int32_t OnlineSession::SendChat(uint32_t to, int32_t kind, const char* text) {
  NoteStandIn("OnlineSession::SendChat %u %d %s", to, kind, text != nullptr ? text : "");
  if (!hasTransport || text == nullptr) return -1;
  return 0;
}

void OnlineSession::SendClock() { NoteStandIn("OnlineSession::SendClock"); }

void OnlineSession::SendSetFlags(uint32_t flags, uint32_t to) {
  NoteStandIn("OnlineSession::SendSetFlags 0x%x %u", flags, to);
}
