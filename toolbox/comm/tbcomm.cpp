// The transport base: its queues, the player list, the session and provider lists, and the one
// instance TBCommCreate makes.
#include "toolbox/tbcomm.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/clock.h"
#include "platform/widetext.h"
#include "toolbox/comm/tbdplay.h"
#include "toolbox/tbassert.h"

namespace {

// The one transport of the program; TBCommCreate refuses a second while it lives.
std::atomic<TBComm*> g_instance{nullptr};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records

TBCMMsg* TBCMMsg::Make(uint32_t type, uint32_t sender, const void* body, uint32_t size) {
  // The record and a body of size bytes share one allocation. When memory runs out the result is
  // null; nothing is thrown.
  void* block = ::operator new(sizeof(TBCMMsg) + size, std::nothrow);
  if (block == nullptr) return nullptr;
  TBCMMsg* msg = new (block) TBCMMsg();
  msg->type = type;
  msg->sender = sender;
  msg->size = size;
  if (size != 0) {
    // A null body with a nonzero size gives a zero-filled body of that size.
    if (body != nullptr)
      std::memcpy(msg->body(), body, size);
    else
      std::memset(msg->body(), 0, size);
  }
  return msg;
}

TBCMMsg* TBCMMsg::MakeText(uint32_t type, const char* text) {
  const size_t length = std::strlen(text);
  // The size includes the terminator, so "hi" makes a 3-byte body.
  TBCMMsg* msg = Make(type, 0, text, static_cast<uint32_t>(length + 1));
  if (msg != nullptr) msg->body()[length] = 0;
  return msg;
}

// A null message is refused with -1. Any other is linked at the tail, so messages leave in the
// order they arrived.
int TBCMQueue::Append(TBCMMsg* msg) {
  if (msg == nullptr) return -1;
  msg->next = nullptr;
  msg->previous = tail;
  if (tail != nullptr)
    tail->next = msg;
  else
    head = msg;
  tail = msg;
  ++count;
  return 0;
}

TBCMMsg* TBCMQueue::PopFront() {
  TBCMMsg* msg = head;
  // An empty queue gives null. Removing the last message also clears tail, and the message leaves
  // with both links cleared.
  if (msg == nullptr) return nullptr;
  head = msg->next;
  if (head != nullptr)
    head->previous = nullptr;
  else
    tail = nullptr;
  msg->next = msg->previous = nullptr;
  --count;
  return msg;
}

// Deletes every message still in the queue.
void TBCMQueue::Clear() {
  while (TBCMMsg* msg = PopFront()) delete msg;
}

// ---------------------------------------------------------------------------------------------
// The transport base

TBComm::TBComm() = default;

TBComm::~TBComm() {
  {
    // Queues and lists are emptied under the same lock that guards them in every other method.
    TBLock held(lock);
    messages.Clear();
    lobby.Clear();
    players.clear();
    sessions.clear();
    providers.clear();
  }
  TBComm* self = this;
  // The global slot is freed only if it still names this transport, so a transport deleted after
  // losing the race in TBCommCreate leaves the winner registered.
  g_instance.compare_exchange_strong(self, nullptr);
}

// The base writes nothing, so the zeroed output of the listing client's AppendAnswer stays empty
// and the key adds nothing to the reply.
void TBComm::ListingAnswer(int, char*, int) {}

void TBComm::DropStaleSessions(bool all) {
  const DWORD now = timeGetTime();
  TBLock held(lock);
  std::erase_if(sessions, [&](const std::unique_ptr<TBCMSession>& s) {
    // The subtraction is unsigned, so ages stay right when timeGetTime wraps. With staleAge 5000,
    // a session last seen at 4000 is dropped at 10000, being 6000 old; all drops every session.
    return all || static_cast<DWORD>(now - s->lastSeen) > staleAge;
  });
}

int TBComm::ClearProviders() {
  TBLock held(lock);
  providers.clear();
  return 0;
}

void TBComm::ClearMessages() {
  TBLock held(lock);
  messages.Clear();
}

// The defaults of a kind that lacks an operation.
int TBComm::EnumProviders() { return -1; }
// These defaults return -1, false or null for any operation a transport kind does not implement.
int TBComm::GetSessions(TBCMSessionEntry*, int, uint32_t) { return -1; }
int TBComm::Join(const char*, const char*, uint32_t) { return -1; }
int TBComm::GetPlayerList(std::vector<TBCommPlayer>*) { return -1; }
int TBComm::SetPlayerInfo(const char*, const char*) { return -1; }
bool TBComm::IsHost(uint32_t) { return false; }
int TBComm::Send(uint32_t, uint32_t, const void*, uint32_t, bool) { return -1; }
int TBComm::Receive(uint32_t*, uint32_t*, void*, uint32_t*, uint32_t) { return -1; }
int TBComm::PeekSize(uint32_t*) { return -1; }
int TBComm::SetGameOpen(bool) { return -1; }
int TBComm::RemovePlayer(uint32_t) { return -1; }
int TBComm::ConnectionStatus() { return -1; }
int TBComm::Leave() { return -1; }
int TBComm::Connect(const char*) { return -1; }
int TBComm::CreateGame(const char*, const char*, int, uint32_t) { return -1; }
int TBComm::ReceiveLobby(uint32_t*, uint32_t*, void*, uint32_t*, uint32_t) { return -1; }
int TBComm::PeekLobbySize(uint32_t*) { return -1; }
int64_t TBComm::GetMyId() { return -1; }
const char* TBComm::GetLocalAddress(bool*) { return nullptr; }
int TBComm::SetSessionName(const char*) { return -1; }
int TBComm::SetMaxPlayers(int) { return -1; }
int TBComm::SetQueryCallback(TBCommQueryCallback) { return -1; }

int TBComm::SetNotificationTarget(uint32_t target) {
  // A target of 0 keeps the current one, and the result is 1 either way.
  if (target != 0) notificationTarget = target;
  return 1;
}

std::string TBComm::SessionName() {
  TBLock held(lock);
  return sessionName;
}

bool TBComm::HasPassword() {
  TBLock held(lock);
  return hasPassword;
}

void TBComm::SetSessionNameText(const std::string& name) {
  TBLock held(lock);
  sessionName = name;
}

void TBComm::SetPasswordText(const char* text) {
  TBLock held(lock);
  // Only null clears the flag; any other text is stored as given.
  hasPassword = text != nullptr;
  password = text != nullptr ? text : "";
}

int TBComm::AppendMessage(TBCMMsg* msg) {
  TBLock held(lock);
  return messages.Append(msg);
}

int TBComm::AppendLobby(TBCMMsg* msg) {
  TBLock held(lock);
  return lobby.Append(msg);
}

int TBComm::ReceiveFrom(TBCMQueue& queue, int emptyResult, uint32_t* type, uint32_t* sender, void* buffer,
                        uint32_t* size) {
  // A missing out-pointer is treated like an empty queue.
  if (type == nullptr || sender == nullptr || size == nullptr) return emptyResult;
  TBCMMsg* msg = nullptr;
  {
    TBLock held(lock);
    const TBCMMsg* front = queue.Front();
    // A body larger than *size, or a body with no buffer, leaves the message queued and returns
    // emptyResult just as an empty queue does. With *size 64 and a 100-byte message nothing is
    // taken, and PeekFrom tells the caller 100.
    if (front == nullptr || *size < front->size || (front->size != 0 && buffer == nullptr)) return emptyResult;
    *type = front->type;
    *sender = front->sender;
    *size = front->size;
    if (front->size != 0) std::memcpy(buffer, front->body(), front->size);
    // Copy and pop happen under one lock so no other reader can take the same message; the delete
    // happens after the lock is released.
    msg = queue.PopFront();
  }
  delete msg;
  return 0;
}

int TBComm::PeekFrom(TBCMQueue& queue, int emptyResult, uint32_t* size) {
  if (size == nullptr) return emptyResult;
  TBLock held(lock);
  const TBCMMsg* front = queue.Front();
  // Reports the front message's size and leaves the message in the queue.
  if (front == nullptr) return emptyResult;
  *size = front->size;
  return 0;
}

int TBComm::InsertPlayer(const TBCommPlayer& player) {
  // Id 0 is refused with -1, and an id already listed with -2.
  if (player.id == 0) return -1;
  TBLock held(lock);
  if (FindPlayer(player.id) != nullptr) return -2;
  // After every player with an equal or smaller id, ids compared as signed values.
  const auto at = std::upper_bound(players.begin(), players.end(), static_cast<int32_t>(player.id),
                                   [](int32_t id, const TBCommPlayer& p) { return id < static_cast<int32_t>(p.id); });
  // Ids compare as signed values, so ids of 0x80000000 and above come before small ids: 0x80000001
  // goes ahead of 5.
  players.insert(at, player);
  return 0;
}

TBCommPlayer* TBComm::FindPlayer(uint32_t id) {
  // Takes no lock of its own; InsertPlayer calls it with the lock held.
  for (TBCommPlayer& p : players)
    if (p.id == id) return &p;
  return nullptr;
}

bool TBComm::ErasePlayer(uint32_t id) {
  TBLock held(lock);
  // Removes the first player with this id, and returns false when no player has it.
  const auto it = std::find_if(players.begin(), players.end(), [&](const TBCommPlayer& p) { return p.id == id; });
  if (it == players.end()) return false;
  players.erase(it);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Creation

TBComm* TBCommCreate(int kind, const char* gameName, const GUID& application, const char* playerName,
                     const char* playerDescription, const char* key, int client) {
  // Only the DirectPlay kind is built, and only while no transport is registered. This early check
  // saves building one for nothing, and the exchange below settles a race.
  if (kind != TBCOMM_DIRECTPLAY || g_instance.load() != nullptr) return nullptr;
  TBComm* expected = nullptr;
  auto* transport = new (std::nothrow) TBDPlay(application, gameName, key);
  if (transport == nullptr) return nullptr;
  // The atomic claim lets only one of two concurrent callers win. The loser deletes its transport,
  // whose destructor leaves the winner's slot alone.
  if (!g_instance.compare_exchange_strong(expected, transport)) {
    delete transport;
    return nullptr;
  }
  // A failed SetUp deletes the transport, and its destructor frees the slot for a later attempt.
  if (transport->SetUp(kind, playerName, playerDescription, client) != 0) {
    delete transport;
    return nullptr;
  }
  // The game name becomes the session name only when SetUp left none.
  if (transport->SessionName().empty() && gameName != nullptr) transport->SetSessionNameText(gameName);
  transport->kind = TBCOMM_DIRECTPLAY;
  return transport;
}

// ---------------------------------------------------------------------------------------------
// Texts

int TBCommWideToText(char* text, const WCHAR* wide, int size) {
  if (text == nullptr || wide == nullptr) return 0;
  int length = 0;
  while (wide[length] != 0) ++length;
  // A size of -1 means room for the whole text. The result counts the terminator, and is 0 for
  // null pointers or no room.
  if (size == -1) size = length + 1;
  if (size <= 0) return 0;
  // The text is cut to size - 1 characters, so L"abc" with size 3 writes "ab" and returns 3.
  const int count = std::min(length, size - 1);
  // A failed conversion writes no characters, leaving empty text and a result of 1.
  const int written = count == 0 ? 0 : WideCharToMultiByte(CP_ACP, 0, wide, count, text, count, nullptr, nullptr);
  text[written] = 0;
  return written + 1;
}

int TBCommTextToWide(WCHAR* wide, const char* text, int size) {
  if (wide == nullptr || text == nullptr) return 0;
  const int length = static_cast<int>(std::strlen(text));
  // The same rules as TBCommWideToText in the other direction: "abc" with size -1 writes three
  // wide characters and returns 4.
  if (size == -1) size = length + 1;
  if (size <= 0) return 0;
  const int count = std::min(length, size - 1);
  const int written = count == 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, text, count, wide, count);
  wide[written] = 0;
  return written + 1;
}
