#include "game/online/exports.h"

#include "game/online/chat.h"
#include "game/online/mpscreens.h"
#include "game/online/quickmessage.h"
#include "game/online/session.h"

OnlineImports OnlineExports() {
  OnlineImports table{};
  table.Session = [] { return TheOnlineSession; };
  table.CreateSession = [] {
    delete TheOnlineSession;
    TheOnlineSession = new OnlineSession;
    return TheOnlineSession;
  };
  table.DestroySession = [] { delete TheOnlineSession; };
  table.Connect = [](OnlineSession* session, OnlineTransport transport) { return session->Connect(transport); };
  table.HasTransport = [](OnlineSession* session) { return session->hasTransport; };
  table.Disconnect = [](OnlineSession* session, bool destroy) { session->Disconnect(destroy); };
  table.CheckMaster = [](OnlineSession* session) { return session->CheckMaster(); };
  table.GetMyStatusFlags = [](OnlineSession* session) { return session->GetMyStatusFlags(); };
  table.Poll = [](OnlineSession* session) { session->Poll(); };
  table.SendChat = [](OnlineSession* session, uint32_t to, int32_t kind, const char* text) {
    return session->SendChat(to, kind, text);
  };
  table.SendClock = [](OnlineSession* session) { session->SendClock(); };
  table.SendSetFlags = [](OnlineSession* session, uint32_t flags, uint32_t to) { session->SendSetFlags(flags, to); };
  table.ChatHasCapture = Chat::HasCapture;
  table.ChatIsMouseOver = Chat::IsMouseOver;
  table.RunMPLanHost = RunMPLanHost;
  table.RunMPRemoteWait = RunMPRemoteWait;
  table.ShowQuickMessage = ShowQuickMessage;
  return table;
}
