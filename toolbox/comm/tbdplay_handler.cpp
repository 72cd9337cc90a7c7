// The transport's handler, on DirectPlay's worker thread: every event becomes a queued record or a
// change of the player and session lists, all under the transport's lock. The handler never
// waits on the game thread.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "toolbox/comm/tbdplay.h"
#include "toolbox/tbassert.h"

namespace {

// How often CREATE_PLAYER asks again for a player that is still connecting.
constexpr int kConnectingRetries = 1000;

uint32_t ReadU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16 |
         static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

HRESULT TBDPlay::MessageHandler(PVOID context, DWORD messageId, PVOID message) {
  auto* self = static_cast<TBDPlay*>(context);
  if (self == nullptr || message == nullptr) return DPN_OK;
  switch (messageId) {
    case DPN_MSGID_APPLICATION_DESC:
      return self->ReadApplicationDesc();
    case DPN_MSGID_CONNECT_COMPLETE:
      return self->OnConnectComplete(*static_cast<const DPNMSG_CONNECT_COMPLETE*>(message));
    case DPN_MSGID_CREATE_PLAYER:
      return self->OnCreatePlayer(*static_cast<const DPNMSG_CREATE_PLAYER*>(message));
    case DPN_MSGID_DESTROY_PLAYER:
      return self->OnDestroyPlayer(*static_cast<const DPNMSG_DESTROY_PLAYER*>(message));
    case DPN_MSGID_ENUM_HOSTS_RESPONSE:
      return self->OnEnumResponse(*static_cast<const DPNMSG_ENUM_HOSTS_RESPONSE*>(message));
    case DPN_MSGID_HOST_MIGRATE:
      self->hostPlayer = static_cast<const DPNMSG_HOST_MIGRATE*>(message)->dpnidNewHost;
      return DPN_OK;
    case DPN_MSGID_INDICATE_CONNECT:
      return self->OnIndicateConnect();
    case DPN_MSGID_INDICATED_CONNECT_ABORTED:
      self->connectionStatus = 0;
      return DPN_OK;
    case DPN_MSGID_RECEIVE:
      return self->OnReceive(*static_cast<const DPNMSG_RECEIVE*>(message));
    case DPN_MSGID_TERMINATE_SESSION:
      return self->OnTerminateSession();
    default:
      // Enumeration queries among them: answering DPN_OK lets the host answer them.
      return DPN_OK;
  }
}

// No lobby launches this program: the lobbied application never sends its connect message.
HRESULT TBDPlay::LobbyHandler(PVOID, DWORD, PVOID) { return DPN_OK; }

HRESULT TBDPlay::OnConnectComplete(const DPNMSG_CONNECT_COMPLETE& m) {
  TBCMMsg* record;
  if (m.hResultCode == DPNERR_PLAYERNOTREACHABLE)
    record = TBCMMsg::MakeText(TBCM_ERROR_TEXT, "Could not connect to all players");
  else if (m.hResultCode == DPNERR_INVALIDPASSWORD)
    record = TBCMMsg::Make(TBCM_WRONG_PASSWORD, 0, nullptr, 0);
  else if (FAILED(m.hResultCode))
    record = TBCMMsg::Make(TBCM_CONNECT_FAILED, 0, nullptr, 0);
  else
    record = TBCMMsg::Make(TBCM_CONNECTED, 0, nullptr, 0);
  AppendLobby(record);
  // Only a connection that succeeded counts as one.
  connectionStatus = SUCCEEDED(m.hResultCode) ? 1 : 0;
  if (connectEvent != nullptr) SetEvent(connectEvent);
  return DPN_OK;
}

HRESULT TBDPlay::OnCreatePlayer(const DPNMSG_CREATE_PLAYER& m) {
  if (peer == nullptr) return DPN_OK;
  DWORD size = 0;
  HRESULT hr = DPNERR_CONNECTING;
  for (int attempt = 0; attempt < kConnectingRetries && hr == DPNERR_CONNECTING; ++attempt)
    hr = peer->GetPeerInfo(m.dpnidPlayer, nullptr, &size, 0);
  if (hr != DPNERR_BUFFERTOOSMALL) return hr;
  std::vector<uint64_t> words((std::max<size_t>(size, sizeof(DPN_PLAYER_INFO)) + 7) / 8);
  auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(words.data());
  info->dwSize = sizeof(DPN_PLAYER_INFO);
  if (FAILED(hr = peer->GetPeerInfo(m.dpnidPlayer, info, &size, 0))) return hr;

  TBCommPlayer player;
  player.id = m.dpnidPlayer;
  if (info->pwszName != nullptr) TBCommWideToText(player.name, info->pwszName, sizeof player.name);
  if (info->pvData != nullptr) {
    const auto* data = static_cast<const char*>(info->pvData);
    const size_t n = strnlen(data, std::min<size_t>(info->dwDataSize, sizeof player.description - 1));
    std::memcpy(player.description, data, n);
  }
  if (info->dwPlayerFlags & DPNPLAYER_LOCAL)
    ownId = m.dpnidPlayer;
  else
    player.remote = 1;
  if (info->dwPlayerFlags & DPNPLAYER_HOST) hostPlayer = m.dpnidPlayer;
  player.present = 1;

  {
    TBLock held(lock);
    if (InsertPlayer(player) == -2) {
      TBCommPlayer* listed = FindPlayer(player.id);
      listed->present = 1;
      if (listed->id != ownId.load()) listed->remote = 1;
    } else {
      ++playerCount;
    }
  }
  const uint32_t id = m.dpnidPlayer;
  uint8_t body[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16),
                     static_cast<uint8_t>(id >> 24)};
  AppendMessage(TBCMMsg::Make(TBCM_PLAYER_JOINED, 0, body, sizeof body));
  return DPN_OK;
}

HRESULT TBDPlay::OnDestroyPlayer(const DPNMSG_DESTROY_PLAYER& m) {
  char name[sizeof(TBCommPlayer::name)] = {};
  {
    TBLock held(lock);
    const TBCommPlayer* listed = FindPlayer(m.dpnidPlayer);
    if (listed == nullptr) return DPN_OK;
    std::memcpy(name, listed->name, sizeof name);
    // It has left on every machine: the count that admits joiners and the listing report drops it now.
    ErasePlayer(m.dpnidPlayer);
    if (playerCount.load() > 0) --playerCount;
  }
  if (m.dwReason == DPNDESTROYPLAYERREASON_CONNECTIONLOST) {
    char text[64];
    std::snprintf(text, sizeof text, "Player %s Connection was Lost", name);
    AppendLobby(TBCMMsg::MakeText(TBCM_ERROR_TEXT, text));
  }
  AppendMessage(TBCMMsg::Make(TBCM_PLAYER_LEFT, m.dpnidPlayer, nullptr, 0));
  RemovePlayer(m.dpnidPlayer);
  return DPN_OK;
}

HRESULT TBDPlay::OnEnumResponse(const DPNMSG_ENUM_HOSTS_RESPONSE& m) {
  const DPN_APPLICATION_DESC* answer = m.pApplicationDescription;
  if (answer == nullptr) return DPN_OK;
  const DWORD now = timeGetTime();
  TBLock held(lock);
  for (const auto& listed : sessions) {
    auto& s = static_cast<TBCMSessionDP&>(*listed);
    if (s.desc.guidInstance == answer->guidInstance) {
      // The same game: it may have a new host (answering from elsewhere, under its name), players
      // or limit since it was listed.
      TakeAnswer(s, m, now);
      return DPN_OK;
    }
  }
  auto* s = new (std::nothrow) TBCMSessionDP();
  if (s == nullptr) {
    TBErrorMessage("Error newing Session");
    return DPN_OK;
  }
  std::unique_ptr<TBCMSession> owned(s);
  s->number = sessionCounter++;
  TakeAnswer(*s, m, now);
  sessions.push_back(std::move(owned));
  return DPN_OK;
}

// The answer's description, name and addresses into the listed session, under the lock.
void TBDPlay::TakeAnswer(TBCMSessionDP& s, const DPNMSG_ENUM_HOSTS_RESPONSE& m, DWORD now) {
  const DPN_APPLICATION_DESC* answer = m.pApplicationDescription;
  s.desc = *answer;
  s.desc.pwszPassword = nullptr;
  s.desc.pvReservedData = nullptr;
  s.desc.dwReservedDataSize = 0;
  s.desc.pvApplicationReservedData = nullptr;
  s.desc.dwApplicationReservedDataSize = 0;
  s.passwordRequired = (answer->dwFlags & DPNSESSION_REQUIREPASSWORD) != 0;
  char name[260] = {};
  if (answer->pwszSessionName != nullptr) TBCommWideToText(name, answer->pwszSessionName, sizeof name);
  if (name[0] == 0) std::snprintf(name, sizeof name, "Multiplayer Game #%u", static_cast<unsigned>(s.number + 1));
  s.name = name;
  s.wideName.clear();
  for (const char* c = name; *c != 0; ++c) s.wideName += static_cast<unsigned char>(*c);
  s.desc.pwszSessionName = s.wideName.data();
  if (m.pAddressSender != nullptr) {
    if (s.sender != nullptr) s.sender->Release();
    s.sender = nullptr;
    m.pAddressSender->Duplicate(&s.sender);
  }
  if (m.pAddressDevice != nullptr) {
    if (s.device != nullptr) s.device->Release();
    s.device = nullptr;
    m.pAddressDevice->Duplicate(&s.device);
  }
  s.lastSeen = now;
}

HRESULT TBDPlay::OnIndicateConnect() {
  const int limit = maxPlayers.load();
  if (limit != 0 && playerCount.load() >= limit) return -1;
  if (!gameOpen.load()) return -1;
  return DPN_OK;
}

HRESULT TBDPlay::OnReceive(const DPNMSG_RECEIVE& m) {
  if (m.dwReceiveDataSize < 4 || m.pReceiveData == nullptr) {
    TBErrorMessage("TBDPlay - a message of %u bytes from %u has no type and was dropped",
                   static_cast<unsigned>(m.dwReceiveDataSize), static_cast<unsigned>(m.dpnidSender));
    return DPN_OK;
  }
  const uint32_t type = ReadU32(m.pReceiveData);
  if (m.dpnidSender == ownId.load() || type == TBCM_IGNORED_TYPE) return DPN_OK;
  // One record, one copy: DirectPlay's buffer goes back when the handler returns.
  AppendMessage(TBCMMsg::Make(type, m.dpnidSender, m.pReceiveData + 4, m.dwReceiveDataSize - 4));
  return DPN_OK;
}

HRESULT TBDPlay::OnTerminateSession() {
  AppendLobby(TBCMMsg::MakeText(TBCM_ERROR_TEXT, "Session Lost"));
  // Close waits for this handler to return: the game thread leaves on its next call.
  leavePending = true;
  return DPN_OK;
}
