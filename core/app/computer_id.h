#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/base/string.h"

namespace TS50 {

// A network interface as the computer id sees it.
struct TNetworkInterface {
  int index = 0;
  bool loopback = false;
  std::array<uint8_t, 6> mac = {};
};

// The machine's interfaces that have a 6-byte hardware address.
std::vector<TNetworkInterface> ListNetworkInterfaces();

// The 16-character id of this computer ("computerid"): derived from the
// hardware address of the first non-loopback interface with a non-zero
// address, lowest index first, or from a new GUID when there is none. Each
// character is an upper-case letter or one of "@[\]^_".
TString MakeComputerId();
// The same from a given interface list (tests).
TString MakeComputerId(const std::vector<TNetworkInterface>& interfaces);
// The mixing step: 8 bytes (the address padded with two bytes) to the id.
TString ComputerIdFromBytes(std::array<uint8_t, 8> bytes);

}  // namespace TS50
