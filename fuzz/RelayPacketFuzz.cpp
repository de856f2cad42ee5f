// The relay's packet decoder: anything decodes or is refused without a crash, and what decodes encodes back to
// a packet that decodes to the same bytes again.
#include <cstdint>
#include <cstdlib>

#include "protocol/RelayProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto m = g22::protocol::Decode(data, size);
  if (!m) return 0;
  std::vector<uint8_t> again = g22::protocol::Encode(*m);
  auto back = g22::protocol::Decode(again.data(), again.size());
  if (!back || g22::protocol::Encode(*back) != again) std::abort();
  return 0;
}
