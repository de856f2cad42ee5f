// The relay's packet decoder: anything decodes or is refused without a crash, and what decodes encodes back to
// a packet that decodes to the same bytes again. The relay's quick check of a view state agrees with the decoder.
#include <cstdint>
#include <cstdlib>

#include "protocol/RelayProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto m = g22::protocol::Decode(data, size);
  auto quick = g22::protocol::CheckViewState(data, size);
  bool isState = m && m->type == g22::protocol::Msg::kViewState;
  if (quick.has_value() != isState) std::abort();
  if (quick && *quick != std::get<g22::protocol::ViewState>(m->body).viewId) std::abort();
  if (!m) return 0;
  std::vector<uint8_t> again = g22::protocol::Encode(*m);
  auto back = g22::protocol::Decode(again.data(), again.size());
  if (!back || g22::protocol::Encode(*back) != again) std::abort();
  return 0;
}
