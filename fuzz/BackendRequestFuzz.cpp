// libFuzzer target for one backend request handler (G22_FUZZ_PATH, one binary per handler): whatever body
// and ticket a client sends, the handler answers a JSON object and the process survives.
// Input: first byte picks the ticket (none, a valid one, or the text up to the first '\n'); the rest is the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "Backend.h"

#ifndef G22_FUZZ_PATH
#define G22_FUZZ_PATH "/v1/login"
#endif

namespace {

struct Fixture {
  Fixture() {
    g22::server::BackendConfig config;
    config.relayKey = "0123456789abcdef0123456789abcdef";
    config.requestsPerSecondPerAddress = 0;
    // Many writes per account are allowed, so the fuzzer reaches the store rather than the rate limit.
    config.statistics["Ranking"].writesPerMinute = 1e9;
    config.statistics["Best"] = {g22::server::Aggregation::kMax, -1000, 1000, 1e9};
    backend = std::make_unique<g22::server::Backend>(g22::server::OpenSqliteStore(":memory:"), config);
    g22::server::Response login =
        backend->Handle({"/v1/login", R"({"titleId":"G22","customId":"fuzz","createAccount":true})", "", "127.0.0.1"});
    ticket = nlohmann::json::parse(login.body)["sessionTicket"];
  }
  std::unique_ptr<g22::server::Backend> backend;
  std::string ticket;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture f;
  if (size == 0) return 0;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string authorization;
  switch (data[0] % 3) {
    case 0:
      break;
    case 1:
      authorization = "Bearer " + f.ticket;
      break;
    default: {
      size_t nl = rest.find('\n');
      authorization = rest.substr(0, nl);
      rest = nl == std::string::npos ? "" : rest.substr(nl + 1);
    }
  }
  g22::server::Response r = f.backend->Handle({G22_FUZZ_PATH, rest, authorization, "127.0.0.1"});
  nlohmann::json answer = nlohmann::json::parse(r.body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) std::abort();
  if (r.status != 200 && !answer.contains("error")) std::abort();
  return 0;
}
