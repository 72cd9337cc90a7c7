// The peer and client objects: COM faces over an engine each.
#include <atomic>
#include <new>

#include "platform/dplay8/engine.h"

namespace dp8 {

namespace {

// The COM half that the peer and the client share: reference counting, interface lookup, and the
// calls both of them hand to their own Engine, which is made in the role given. The object starts
// with one reference, which its creator holds.
template <typename Interface>
class EngineObject : public Interface, public EngineHolder {
 public:
  EngineObject(Role role, const GUID& iid) : engine_(std::make_shared<Engine>(role)), iid_(iid) {}

  // For IUnknown or the one iid it was made with, it gives out the object as Interface and adds a
  // reference. Any other iid gets a null pointer and E_NOINTERFACE.
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == iid_) {
      this->AddRef();
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    // Inside the platform only; no reference is taken.
    if (riid == IID_EngineHolder) {
      *object = static_cast<EngineHolder*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references_; }
  // When the count reaches 0, the engine's Release runs before the object deletes itself. Any
  // other holder of the shared_ptr from engine() keeps the Engine object alive past that point.
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      engine_->Release();
      delete this;
    }
    // left is read before the delete, so no member is touched after the object is gone.
    return left;
  }
  // Each call hands out one more owner of the same Engine.
  std::shared_ptr<Engine> engine() override { return engine_; }

  // What the peer and the client share.
  HRESULT Initialize(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD) override {
    // The flags are dropped. The context and the handler go to the engine.
    return engine_->Initialize(context, handler);
  }
  // The application GUID and the flags are dropped. The provider, buffer, size and count go to the
  // engine, which checks initialization first.
  HRESULT EnumServiceProviders(const GUID* provider, const GUID*, DPN_SERVICE_PROVIDER_INFO* buffer, DWORD* bufferSize,
                               DWORD* count, DWORD) override {
    return engine_->EnumServiceProviders(provider, buffer, bufferSize, count);
  }
  HRESULT GetSPCaps(const GUID* provider, DPN_SP_CAPS* caps, DWORD) override {
    return engine_->GetSPCaps(provider, caps);
  }
  HRESULT EnumHosts(PDPN_APPLICATION_DESC application, IDirectPlay8Address* host, IDirectPlay8Address* device,
                    PVOID userData, DWORD userDataSize, DWORD count, DWORD interval, DWORD timeout, PVOID userContext,
                    DPNHANDLE* handle, DWORD) override {
    // Every enumeration setting is passed on except the flags.
    return engine_->EnumHosts(application, host, device, userData, userDataSize, count, interval, timeout, userContext,
                              handle);
  }
  HRESULT CancelAsyncOperation(DPNHANDLE handle, DWORD flags) override {
    return engine_->CancelAsyncOperation(handle, flags);
  }

 protected:
  // Protected and virtual, because the final Peer and Client objects are deleted only through
  // Release here.
  virtual ~EngineObject() = default;
  const std::shared_ptr<Engine> engine_;

 private:
  const GUID iid_;
  // Starts at 1 for the creator's reference. Create drops that reference after its QueryInterface.
  std::atomic<ULONG> references_{1};
};

// The peer face. Its calls go to a Peer-role engine, and security descriptors and credentials are
// taken but not used.
class Peer final : public EngineObject<IDirectPlay8Peer> {
 public:
  Peer() : EngineObject(Role::Peer, IID_IDirectPlay8Peer) {}

  HRESULT Connect(const DPN_APPLICATION_DESC* application, IDirectPlay8Address* host, IDirectPlay8Address* device,
                  const DPN_SECURITY_DESC*, const DPN_SECURITY_CREDENTIALS*, const void* userData, DWORD userDataSize,
                  void* playerContext, void* asyncContext, DPNHANDLE* handle, DWORD) override {
    // The flags are dropped. The engine returns DPNSUCCESS_PENDING once the join has started and
    // reports the end of the join as a ConnectComplete message.
    return engine_->Connect(application, host, device, userData, userDataSize, playerContext, asyncContext, handle);
  }
  HRESULT Host(const DPN_APPLICATION_DESC* application, IDirectPlay8Address** devices, DWORD deviceCount,
               const DPN_SECURITY_DESC*, const DPN_SECURITY_CREDENTIALS*, void* playerContext, DWORD) override {
    // Engine::Host uses only the first device, and it must not be null.
    return engine_->Host(application, devices, deviceCount, playerContext);
  }
  HRESULT SendTo(DPNID to, const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD, void*, DPNHANDLE* handle,
                 DWORD flags) override {
    // The send context and time-out are not passed on.
    return engine_->SendTo(to, buffers, bufferCount, handle, flags);
  }
  HRESULT SetPeerInfo(const DPN_PLAYER_INFO* info, PVOID, DPNHANDLE* handle, DWORD) override {
    // Uses the same SetInfo as the client. Only a peer in a session tells the other players.
    return engine_->SetInfo(info, handle);
  }
  HRESULT GetPeerInfo(DPNID player, DPN_PLAYER_INFO* info, DWORD* size, DWORD) override {
    return engine_->GetPeerInfo(player, info, size);
  }
  HRESULT EnumPlayersAndGroups(DPNID* ids, DWORD* count, DWORD flags) override {
    // No groups are kept, so only player ids come back.
    return engine_->EnumPlayers(ids, count, flags);
  }
  HRESULT DestroyPeer(DPNID player, const void* data, DWORD size, DWORD) override {
    return engine_->DestroyPeer(player, data, size);
  }
  HRESULT GetApplicationDesc(DPN_APPLICATION_DESC* buffer, DWORD* size, DWORD) override {
    return engine_->GetApplicationDesc(buffer, size);
  }
  HRESULT SetApplicationDesc(const DPN_APPLICATION_DESC* application, DWORD) override {
    return engine_->SetApplicationDesc(application);
  }
  HRESULT GetLocalHostAddresses(IDirectPlay8Address** addresses, DWORD* count, DWORD) override {
    return engine_->GetLocalHostAddresses(addresses, count);
  }
  // No lobby connection ever exists, so every lobby handle is invalid.
  HRESULT RegisterLobby(DPNHANDLE, IDirectPlay8LobbiedApplication*, DWORD) override { return DPNERR_INVALIDHANDLE; }
  HRESULT Close(DWORD) override { return engine_->Close(); }
};

// The client face over a Client-role engine. Connecting is not offered, and Send always goes to
// the whole group.
class Client final : public EngineObject<IDirectPlay8Client> {
 public:
  Client() : EngineObject(Role::Client, IID_IDirectPlay8Client) {}

  HRESULT Connect(const DPN_APPLICATION_DESC*, IDirectPlay8Address*, IDirectPlay8Address*, const DPN_SECURITY_DESC*,
                  const DPN_SECURITY_CREDENTIALS*, const void*, DWORD, void*, DPNHANDLE*, DWORD) override {
    // Refused here, and Engine::Connect would refuse a Client role as well.
    return DPNERR_UNSUPPORTED;
  }
  HRESULT Send(const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD, void*, DPNHANDLE* handle, DWORD flags) override {
    // Sent to every player. SendTo also loops the message back to the sender unless
    // DPNSEND_NOLOOPBACK is set.
    return engine_->SendTo(DPNID_ALL_PLAYERS_GROUP, buffers, bufferCount, handle, flags);
  }
  HRESULT GetApplicationDesc(DPN_APPLICATION_DESC* buffer, DWORD* size, DWORD) override {
    return engine_->GetApplicationDesc(buffer, size);
  }
  HRESULT SetClientInfo(const DPN_PLAYER_INFO* info, PVOID, DPNHANDLE* handle, DWORD) override {
    return engine_->SetInfo(info, handle);
  }
  HRESULT RegisterLobby(DPNHANDLE, IDirectPlay8LobbiedApplication*, DWORD) override { return DPNERR_INVALIDHANDLE; }
  HRESULT Close(DWORD) override { return engine_->Close(); }
};

template <typename Object>
HRESULT Create(REFIID riid, void** object) {
  auto* made = new (std::nothrow) Object;
  if (made == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = made->QueryInterface(riid, object);
  made->Release();
  return hr;
}

}  // namespace

HRESULT CreatePeer(REFIID riid, void** object) { return Create<Peer>(riid, object); }
HRESULT CreateClient(REFIID riid, void** object) { return Create<Client>(riid, object); }

HRESULT Engine::EnumServiceProviders(const GUID* provider, DPN_SERVICE_PROVIDER_INFO* buffer, DWORD* bufferSize,
                                     DWORD* count) {
  HRESULT failure;
  // A failure that TakeFailure reports for this call is returned before anything else is checked.
  if (TakeFailure(DP8Call::EnumServiceProviders, &failure)) return failure;
  {
    Lock lock(mutex_);
    if (!initialized_) return DPNERR_UNINITIALIZED;
  }
  // Initialization is checked under the lock, but the enumeration runs outside it.
  return EnumProviders(provider, buffer, bufferSize, count);
}

HRESULT Engine::GetSPCaps(const GUID* provider, DPN_SP_CAPS* caps) {
  {
    Lock lock(mutex_);
    if (!initialized_) return DPNERR_UNINITIALIZED;
  }
  return ProviderCaps(provider, caps);
}

}  // namespace dp8
