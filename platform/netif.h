// The machine's IPv4 network interfaces, as Winsock (the own name's addresses, platform/winsock.h)
// and DirectPlay 8 (adapters, binding, broadcast, platform/dplay8.h) see them. Addresses and masks
// are in host order: 192.168.1.20 is 0xC0A80114.
//
// Backends: the system's list (getifaddrs: interfaces that are up with an IPv4 address, in the
// system's order), a list a test sets, and loopback alone when the test settings ask for it
// (TIDEWAKE_NET_LOOPBACK, platform/testsettings.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PlatformNetInterface {
  std::string name;  // "lo", "eth0"
  uint32_t address = 0;
  uint32_t netmask = 0;
  bool loopback = false;
  bool broadcast = false;  // the interface broadcasts to address | ~netmask
};

std::vector<PlatformNetInterface> PlatformNetInterfaces();

// "192.168.1.20"; and back, false for anything but four decimal numbers 0 to 255.
std::string PlatformAddressText(uint32_t address);
bool PlatformParseAddress(const std::string& text, uint32_t* address);

// Where a broadcast on the interface goes: address | ~netmask (127.255.255.255 for loopback).
inline uint32_t PlatformBroadcastAddress(const PlatformNetInterface& i) { return i.address | ~i.netmask; }
inline bool PlatformIsLoopback(uint32_t address) { return (address >> 24) == 127; }

// Test seam. The list answered from now on (the system's again after PlatformUseRealNetInterfaces).
// PlatformLoopbackInterface is "lo", 127.0.0.1/8: a list of it alone keeps every bind, broadcast
// and answer of Winsock and DirectPlay on loopback.
void PlatformSetNetInterfaces(const std::vector<PlatformNetInterface>& interfaces);
void PlatformUseRealNetInterfaces();
// Whether a test's list is answered.
bool PlatformNetInterfacesScripted();
PlatformNetInterface PlatformLoopbackInterface();
