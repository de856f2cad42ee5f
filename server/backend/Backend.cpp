/*
 * Answers the backend's JSON requests over a store and turns failures into status codes. A request
 * passes the per-address limit, then the path check, then the ticket check, and only then reaches
 * its handler; login skips the ticket check because it issues the tickets. Handlers validate the
 * body before they touch the store, and a StoreError thrown below them becomes a 503 in one place.
 * Worker threads share the rate limiters, the time of the last ticket sweep and a short-lived
 * cache of leaderboard pages, which handlers that change names or values must clear after writing.
 */
#include "Backend.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "RelayToken.h"
#include "Validate.h"

namespace g22::server {
namespace {

using nlohmann::json;

// Tickets issued by Login are 64 hex digits, so this leaves room while bounding how much of a
// header gets hashed.
constexpr size_t kMaxTicketBytes = 128;
constexpr size_t kMaxStatisticsPerWrite = 10;
constexpr int64_t kMaxLeaderboardCount = 100;
constexpr int64_t kMaxLeaderboardStart = 10'000'000;
// A ticket's last use is written back at most this often, so reads stay reads.
constexpr int64_t kTouchEverySeconds = 60;

std::string Hex(const unsigned char* bytes, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    // High half first, so the byte 0x3f becomes "3f" and n bytes give 2n digits.
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string RandomHex(size_t bytes) {
  unsigned char buf[64];
  // More than 64 bytes, or a failing generator, throws instead of returning weak or short output;
  // Handle answers that as 503.
  if (bytes > sizeof buf || RAND_bytes(buf, static_cast<int>(bytes)) != 1) throw StoreError("no random bytes");
  return Hex(buf, bytes);
}

// Gives 64 hex digits. Tickets are stored and looked up in this form, so the store never receives
// the ticket itself.
std::string Sha256Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha256(), nullptr);
  return Hex(digest, n);
}

// Writes compact JSON. Invalid UTF-8 in a string is replaced rather than thrown on, so an answer
// can still be produced.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

Response Ok(const json& j) { return {200, Dump(j), 0}; }

// The body as a JSON object, or nothing (an empty body reads as an empty object).
std::optional<json> ParseObject(const std::string& body) {
  if (body.empty()) return json::object();
  // With exceptions turned off, a syntax error comes back as a discarded value, which the next
  // line tests.
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// A string field, or nothing when it is missing or not a string.
std::optional<std::string> StringField(const json& j, const char* name) {
  auto it = j.find(name);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<int64_t> IntField(const json& j, const char* name) {
  auto it = j.find(name);
  if (it == j.end()) return std::nullopt;
  // The parser holds non-negative numbers as unsigned, and is_number_integer is true for those
  // too, so this case must come first: 9223372036854775808 is refused here instead of wrapping to
  // a negative. A number with a fraction, even 5.0, matches neither case and gives nothing.
  if (it->is_number_unsigned()) {
    uint64_t v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return std::nullopt;
}

// For cache ages only: unlike the wall clock, this one never jumps when the system time is set.
int64_t SteadyMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Response BadRequest(const std::string& message) { return ErrorResponse(400, "invalid_request", message); }

}  // namespace

// The closing nullptr ends the loops that walk this list. A path added here also needs its own
// branch in Handle, or it falls through to the relay token.
const char* const Backend::kPaths[] = {"/v1/login",       "/v1/displayName",  "/v1/statistics/update",
                                       "/v1/statistics/get", "/v1/leaderboard", "/v1/leaderboard/player",
                                       "/v1/relayToken",     nullptr};

// Wall time, because ticket times are stored and must still compare correctly after a restart or
// in another process.
int64_t SystemClock() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

Response ErrorResponse(int status, const std::string& code, const std::string& message) {
  return {status, Dump(json{{"error", {{"code", code}, {"message", message}}}}), 0};
}

// The address limiter reads config_, not the moved-from parameter, which works because config_ is
// declared before it in the class. At 50 requests per second the burst is 100. The write limiter
// starts with zeros since each Take brings the rate and burst of its statistic.
Backend::Backend(std::unique_ptr<Store> store, BackendConfig config, Clock clock)
    : store_(std::move(store)),
      config_(std::move(config)),
      clock_(std::move(clock)),
      perAddress_(config_.requestsPerSecondPerAddress, config_.requestsPerSecondPerAddress * 2),
      perAccountWrites_(0, 0) {}

Response Backend::Handle(const Request& r) {
  int retryAfter = 0;
  // Comes before any parsing, hashing or store access, so a refused request costs little.
  if (!perAddress_.Take(r.remoteAddress, static_cast<double>(clock_()), &retryAfter)) {
    Response limited = ErrorResponse(429, "rate_limited", "too many requests from this address");
    limited.retryAfterSeconds = retryAfter;
    return limited;
  }
  try {
    if (r.path == "/v1/login") return Login(r);
    bool known = false;
    for (const char* const* p = kPaths; *p; ++p) known = known || r.path == *p;
    // Unknown paths end here, before a ticket lookup is spent on them.
    if (!known) return ErrorResponse(404, "not_found", "no such operation");
    Response error;
    std::optional<Session> session = Authenticate(r, error);
    if (!session) return error;
    if (r.path == "/v1/displayName") return SetDisplayName(r, *session);
    if (r.path == "/v1/statistics/update") return UpdateStatistics(r, *session);
    if (r.path == "/v1/statistics/get") return GetStatistics(r, *session);
    if (r.path == "/v1/leaderboard") return Leaderboard(r, *session);
    if (r.path == "/v1/leaderboard/player") return PlayerPosition(r, *session);
    // The one known path left after the branches above is /v1/relayToken.
    return RelayToken(*session);
  } catch (const StoreError&) {
    return ErrorResponse(503, "store_unavailable", "the store could not answer; try again");
  } catch (const json::exception&) {
    return BadRequest("malformed request");
  }
}

std::optional<Backend::Session> Backend::Authenticate(const Request& r, Response& error) {
  constexpr std::string_view kBearer = "Bearer ";
  std::string_view auth = r.authorization;
  // The scheme must match exactly, including case and the single space; "Bearer " with nothing
  // after it is refused as well.
  if (auth.size() <= kBearer.size() || auth.substr(0, kBearer.size()) != kBearer ||
      auth.size() - kBearer.size() > kMaxTicketBytes) {
    error = ErrorResponse(401, "not_authenticated", "a session ticket is required; log in first");
    return std::nullopt;
  }
  std::string hash = Sha256Hex(auth.substr(kBearer.size()));
  std::optional<TicketRecord> t = store_->GetTicket(hash);
  int64_t now = clock_();
  if (!t) {
    error = ErrorResponse(401, "invalid_ticket", "the session ticket is not known");
    return std::nullopt;
  }
  // Either limit ends a ticket, and reaching it exactly counts: with the default idle time of
  // 86400 seconds, a ticket last used 86400 seconds ago is expired. The row is deleted, so a
  // second try with it answers invalid_ticket.
  if (now - t->lastUsedAt >= config_.ticketIdleSeconds || now - t->createdAt >= config_.ticketLifetimeSeconds) {
    store_->DeleteTicket(hash);
    error = ErrorResponse(401, "expired_ticket", "the session ticket has expired; log in again");
    return std::nullopt;
  }
  // A ticket recorded as used 59 seconds ago causes no write, one at 60 does. The stored time may
  // thus lag behind the real last use by just under a minute.
  if (now - t->lastUsedAt >= kTouchEverySeconds) store_->TouchTicket(hash, now);
  return Session{t->playerId, t->titleId};
}

Response Backend::Login(const Request& r) {
  std::optional<json> body = ParseObject(r.body);
  if (!body) return BadRequest("the body must be a JSON object");
  std::optional<std::string> titleId = StringField(*body, "titleId");
  std::optional<std::string> customId = StringField(*body, "customId");
  if (!titleId || !IsValidId(*titleId, kMaxTitleIdBytes)) return BadRequest("titleId must be 1-32 printable characters");
  if (!customId || !IsValidId(*customId, kMaxCustomIdBytes))
    return BadRequest("customId must be 1-100 printable characters");
  // A missing createAccount means false, so an unknown customId then answers 404 instead of making
  // an account.
  bool create = false;
  if (auto it = body->find("createAccount"); it != body->end()) {
    if (!it->is_boolean()) return BadRequest("createAccount must be true or false");
    create = it->get<bool>();
  }
  int64_t now = clock_();
  // The game logs in at every scene load, so spent tickets are swept now and then (once an hour).
  int64_t last = lastPurge_.load();
  // Of several logins that read the same old time, the exchange lets just one sweep. The time
  // starts at 0, so the first login after a start sweeps too.
  if (now - last >= 3600 && lastPurge_.compare_exchange_strong(last, now)) {
    store_->PurgeTickets(now - config_.ticketIdleSeconds, now - config_.ticketLifetimeSeconds);
  }
  // The client gets this text and the store only its hash, so this answer is the one chance to
  // hand it over.
  std::string ticket = RandomHex(32);
  std::optional<AccountRecord> account =
      store_->LoginAccount(*titleId, *customId, create, RandomHex(16), Sha256Hex(ticket), now);
  if (!account) return ErrorResponse(404, "account_not_found", "no account for this id");
  json answer{{"playerId", account->playerId}, {"sessionTicket", ticket}, {"newlyCreated", account->created}};
  // One value is both signed into the token and reported, so the client's idea of the expiry
  // matches the token's.
  int64_t expires = now + config_.relayTokenSeconds;
  answer["relayToken"] = SignRelayToken({account->playerId, *titleId, expires}, config_.relayKey);
  answer["relayTokenExpiresAt"] = expires;
  return Ok(answer);
}

Response Backend::SetDisplayName(const Request& r, const Session& s) {
  std::optional<json> body = ParseObject(r.body);
  if (!body) return BadRequest("the body must be a JSON object");
  std::optional<std::string> name = StringField(*body, "displayName");
  if (!name) return ErrorResponse(400, "invalid_display_name", "displayName is missing");
  std::optional<std::string> clean = CleanDisplayName(*name);
  if (!clean) {
    return ErrorResponse(400, "invalid_display_name",
                         "a display name is 1-25 characters of valid UTF-8 without control characters");
  }
  // The cleaned name is what gets stored and sent back, so the client should show the answer's
  // name rather than its own input.
  store_->SetDisplayName(s.playerId, *clean);
  // Cached pages contain display names, not just values.
  ForgetBoards();
  return Ok(json{{"displayName", *clean}});
}

// Works in three passes: check every entry, take a rate token for each, then write them all in one
// call. A bad entry or a spent limit therefore leaves no statistic changed.
Response Backend::UpdateStatistics(const Request& r, const Session& s) {
  std::optional<json> body = ParseObject(r.body);
  if (!body) return BadRequest("the body must be a JSON object");
  auto list = body->find("statistics");
  if (list == body->end() || !list->is_array() || list->empty() || list->size() > kMaxStatisticsPerWrite)
    return BadRequest("statistics must be a list of 1-10 entries");
  std::vector<StatisticWrite> writes;
  for (const json& entry : *list) {
    if (!entry.is_object()) return BadRequest("each statistic is an object with a name and a value");
    std::optional<std::string> name = StringField(entry, "name");
    if (!name || !IsValidId(*name, kMaxStatisticNameBytes)) return BadRequest("a statistic name is not valid");
    auto rule = config_.statistics.find(*name);
    if (rule == config_.statistics.end()) return ErrorResponse(400, "unknown_statistic", "no such statistic");
    std::optional<int64_t> value = IntField(entry, "value");
    // Both ends are allowed: for the default "Ranking" rule 0 and 100 pass, while -1 and 101 are
    // refused.
    if (!value || *value < rule->second.minPerWrite || *value > rule->second.maxPerWrite) {
      return ErrorResponse(400, "value_out_of_range",
                           "the value must be a whole number from " + std::to_string(rule->second.minPerWrite) +
                               " to " + std::to_string(rule->second.maxPerWrite));
    }
    writes.push_back({*name, *value, rule->second.aggregation});
  }
  double now = static_cast<double>(clock_());
  for (const StatisticWrite& w : writes) {
    const StatisticRule& rule = config_.statistics.at(w.name);
    int retryAfter = 0;
    std::string key = s.playerId + '/' + w.name;
    // Tokens per second: 30 writes a minute refill 0.5 a second, with a burst of 30.
    double rate = rule.writesPerMinute / 60.0;
    // A store that keeps shared buckets decides for all processes; an empty result means it has
    // none, and this process's own limiter decides instead.
    std::optional<bool> shared = store_->TakeToken(key, now, rate, rule.writesPerMinute, &retryAfter);
    if (!(shared ? *shared : perAccountWrites_.Take(key, now, rate, rule.writesPerMinute, &retryAfter))) {
      Response limited = ErrorResponse(429, "rate_limited", "too many writes of this statistic");
      limited.retryAfterSeconds = retryAfter;
      return limited;
    }
  }
  store_->WriteStatistics(s.playerId, s.titleId, writes);
  // Must follow the write: a page cached between an earlier clear and the write would lack the new
  // values.
  ForgetBoards();
  return Ok(json::object());
}

Response Backend::GetStatistics(const Request& r, const Session& s) {
  std::optional<json> body = ParseObject(r.body);
  if (!body) return BadRequest("the body must be a JSON object");
  std::vector<std::string> names;
  // Missing or null names leave the list empty, which asks the store for all of the player's
  // statistics.
  if (auto it = body->find("names"); it != body->end() && !it->is_null()) {
    if (!it->is_array() || it->size() > 50) return BadRequest("names must be a list of up to 50 names");
    for (const json& n : *it) {
      if (!n.is_string() || !IsValidId(n.get<std::string>(), kMaxStatisticNameBytes))
        return BadRequest("a statistic name is not valid");
      names.push_back(n.get<std::string>());
    }
  }
  json list = json::array();
  for (const StatisticValue& v : store_->ReadStatistics(s.playerId, names)) {
    list.push_back({{"name", v.name}, {"value", v.value}});
  }
  return Ok(json{{"statistics", list}});
}

Response Backend::Leaderboard(const Request& r, const Session& s) {
  std::optional<json> body = ParseObject(r.body);
  if (!body) return BadRequest("the body must be a JSON object");
  std::optional<std::string> statistic = StringField(*body, "statistic");
  if (!statistic || !IsValidId(*statistic, kMaxStatisticNameBytes)) return BadRequest("statistic is not valid");
  // Here start counts from 0, and is 0 when missing or not a whole number; max has no default and
  // must be given.
  int64_t start = IntField(*body, "start").value_or(0);
  std::optional<int64_t> max = IntField(*body, "max");
  if (start < 0 || start > kMaxLeaderboardStart) return BadRequest("start is out of range");
  if (!max || *max < 1 || *max > kMaxLeaderboardCount) return BadRequest("max must be from 1 to 100");
  // The separators keep pages apart: without them start 1 with max 11 and start 11 with max 1
  // would both end in "111".
  std::string key = s.titleId + '\n' + *statistic + '\n' + std::to_string(start) + '\n' + std::to_string(*max);
  int64_t nowMs = SteadyMilliseconds();
  {
    std::lock_guard lock(boardsMutex_);
    auto it = boards_.find(key);
    // At the default 1000 ms a copy aged 999 is served and one aged 1000 is read again.
    if (it != boards_.end() && nowMs - it->second.atMs < config_.boardCacheMilliseconds) return {200, it->second.body, 0};
  }
  json entries = json::array();
  // Read without holding the lock, so a slow store does not block requests for other pages. Two
  // requests missing the same page may both read it.
  for (const BoardEntry& e : store_->Leaderboard(s.titleId, *statistic, start, *max)) {
    entries.push_back(
        {{"position", e.position}, {"playerId", e.playerId}, {"displayName", e.displayName}, {"value", e.value}});
  }
  Response answer = Ok(json{{"entries", entries}});
  if (config_.boardCacheMilliseconds > 0) {
    std::lock_guard lock(boardsMutex_);
    // Bounds the memory, since clients choose start and max freely: at most 1001 pages are held
    // before all are dropped.
    if (boards_.size() > 1000) boards_.clear();
    // Stamped with the time taken before the read, so the time the store needed counts towards the
    // page's age.
    boards_[key] = {nowMs, answer.body};
  }
  return answer;
}

// The caller's own place on a board, counted from the rank index: the same order and the same positions as the
// leaderboard's entries, without reading the board down to the player.
Response Backend::PlayerPosition(const Request& r, const Session& s) {
  std::optional<json> body = ParseObject(r.body);
  if (!body) return BadRequest("the body must be a JSON object");
  std::optional<std::string> statistic = StringField(*body, "statistic");
  if (!statistic || !IsValidId(*statistic, kMaxStatisticNameBytes)) return BadRequest("statistic is not valid");
  std::optional<int64_t> position = store_->Rank(s.playerId, s.titleId, *statistic);
  // Having no place on the board is a normal answer, 200 with a null position, not an error.
  if (!position) return Ok(json{{"position", nullptr}});
  return Ok(json{{"position", *position}});
}

// Drops the pages of every title and statistic, which spares working out which ones a change
// touches.
void Backend::ForgetBoards() {
  std::lock_guard lock(boardsMutex_);
  boards_.clear();
}

// Needs no store access of its own: the ids come from the session, and with the default 900
// seconds a token signed at 1000 expires at 1900.
Response Backend::RelayToken(const Session& s) {
  int64_t expires = clock_() + config_.relayTokenSeconds;
  return Ok(json{{"relayToken", SignRelayToken({s.playerId, s.titleId, expires}, config_.relayKey)},
                 {"expiresAt", expires}});
}

}  // namespace g22::server
