/*
 * Builds the computer id in steps: ListNetworkInterfaces gathers hardware addresses,
 * MakeComputerId picks one or falls back to a GUID, and ComputerIdFromBytes turns the bytes into
 * text. A failed interface query gives an empty list and so ends in the GUID branch, where the id
 * differs from call to call.
 */
#include "core/app/computer_id.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "core/base/guid.h"

namespace TS50 {

std::vector<TNetworkInterface> ListNetworkInterfaces() {
  std::vector<TNetworkInterface> interfaces;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return interfaces;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An interface also appears once per IP address, and entries may lack an address; only
    // AF_PACKET entries carry the hardware address.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    if (link->sll_halen != 6) continue;
    TNetworkInterface found;
    found.index = link->sll_ifindex;
    found.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    std::memcpy(found.mac.data(), link->sll_addr, found.mac.size());
    interfaces.push_back(found);
  }
  freeifaddrs(list);
  return interfaces;
}

TString ComputerIdFromBytes(std::array<uint8_t, 8> bytes) {
  // The last two input bytes are overwritten here, so only the first six affect the id.
  bytes[6] = bytes[3];
  bytes[7] = bytes[4];
  TString id;
  for (int i = 0; i < 8; ++i) {
    // Neighbours 0x12 and 0x34 at i = 0 mix to 0x26, giving 70 'F' and 67 'C'.
    const uint8_t mixed = bytes[(i + 1) % 8] ^ bytes[i];
    id += static_cast<uint32_t>((mixed & 31) + 64);
    id += static_cast<uint32_t>((mixed >> 5) + i + 66);
  }
  return id;
}

TString MakeComputerId(const std::vector<TNetworkInterface>& interfaces) {
  const TNetworkInterface* chosen = nullptr;
  for (const TNetworkInterface& candidate : interfaces) {
    const bool zero = std::all_of(candidate.mac.begin(), candidate.mac.end(), [](uint8_t b) { return b == 0; });
    if (candidate.loopback || zero) continue;
    if (chosen == nullptr || candidate.index < chosen->index) chosen = &candidate;
  }
  std::array<uint8_t, 8> bytes = {};
  if (chosen != nullptr) {
    std::copy(chosen->mac.begin(), chosen->mac.end(), bytes.begin());
  } else {
    TGuid guid;
    CreateGuid(guid);
    std::memcpy(bytes.data(), guid.words, bytes.size());
  }
  return ComputerIdFromBytes(bytes);
}

TString MakeComputerId() { return MakeComputerId(ListNetworkInterfaces()); }

}  // namespace TS50
