/*
 * Talks to the backend over HTTP from one worker thread and hands the answers back on the main
 * thread. A request method builds a JSON body and passes it to Send, the worker takes the job,
 * Perform makes the request and sorts the outcome into a Reply, and post carries the callback to
 * the main thread, where the fields are read. The session ticket stays with the worker, while
 * login state and relay token live in MainState, so the mutex guards just the job queue and the
 * closed flag.
 */
#include "services/backend/HttpBackend.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/Log.h"

namespace g22 {

using nlohmann::json;

struct HttpBackendService::Reply {
  int status = 0;
  json body;
  BackendError error;  // code empty: success
};

// What the main thread knows: written only by callbacks that run there.
struct HttpBackendService::MainState {
  // A successful login sets it, and a later failed one leaves it set.
  bool loggedIn = false;
  RelayTokenResult relayToken;
};

// Jobs run one at a time in the order sent, so a call queued right behind a login finds the ticket
// that login brought.
struct HttpBackendService::Worker {
  struct Job {
    std::string path;
    std::string body;
    bool needsTicket = false;
    std::function<void(const Reply&)> onReply;
  };

  HttpBackendConfig config;
  std::function<void(std::function<void()>)> post;
  Log* log = nullptr;
  httplib::Client client;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;
  bool closed = false;
  std::string ticket;  // the session ticket: worker thread only, never logged
  std::thread thread;

  Worker(HttpBackendConfig c, std::function<void(std::function<void()>)> p, Log* l)
      : config(std::move(c)), post(std::move(p)), log(l), client(config.url) {
    // Splits the timeout into whole seconds and microseconds: 2.5 becomes 2 and 500000. The limit
    // applies to connecting, reading and writing separately, so one request can take longer than
    // it in total.
    auto seconds = static_cast<time_t>(config.timeoutSeconds);
    auto micros = static_cast<time_t>((config.timeoutSeconds - static_cast<double>(seconds)) * 1e6);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    client.set_connection_timeout(seconds, micros);
    client.set_read_timeout(seconds, micros);
    client.set_write_timeout(seconds, micros);
    // Started last, once the client is configured, because Run uses the other members at once.
    thread = std::thread([this] { Run(); });
  }

  ~Worker() {
    {
      // The flag changes under the mutex so that the worker cannot miss it between testing its
      // condition and going to sleep. Clearing the queue drops requests not yet begun.
      std::lock_guard lock(mutex);
      closed = true;
      jobs.clear();
    }
    wake.notify_all();
    client.stop();  // cuts a request in flight short
    thread.join();
  }

  void Run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return closed || !jobs.empty(); });
        if (closed) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      Reply reply = Perform(job);
      // Looks at closed again because the request ran unlocked. Posting under the lock means
      // nothing is posted once the destructor has set the flag. It also requires post to queue the
      // function: run in place, a callback that calls Send would lock this mutex twice.
      std::lock_guard lock(mutex);
      if (closed) return;
      if (!reply.error.code.empty() && log) {
        log->Write("backend: " + job.path + " failed: " + std::to_string(reply.error.httpStatus) + " " +
                   reply.error.code + " (" + PrintableBytes(reply.error.message, 200) + ")");
      }
      post([onReply = std::move(job.onReply), reply = std::move(reply)] { onReply(reply); });
    }
  }

  // Runs on the worker without the lock, so Send does not wait for the network. The checks go from
  // no ticket, to no answer, to a status other than 200, to a body that is not an object; success
  // leaves error.code empty.
  Reply Perform(const Job& job) {
    Reply reply;
    if (job.needsTicket && ticket.empty()) {
      reply.error = {0, "not_logged_in", "log in before calling " + job.path, 0};
      return reply;
    }
    httplib::Headers headers;
    if (job.needsTicket) headers.emplace("Authorization", "Bearer " + ticket);
    httplib::Result res = client.Post(job.path.c_str(), headers, job.body, "application/json");
    if (!res) {
      reply.error = {0, "unreachable", "no answer from " + config.url + ": " + httplib::to_string(res.error()), 0};
      return reply;
    }
    reply.status = res->status;
    // With exceptions off, text that is not JSON gives a discarded value, for which is_object is
    // false below.
    reply.body = json::parse(res->body, nullptr, false);
    if (res->status != 200) {
      reply.error.httpStatus = res->status;
      // Fallback for a body without an error object: a 503 with an HTML page becomes http_503.
      reply.error.code = "http_" + std::to_string(res->status);
      if (reply.body.is_object() && reply.body.contains("error") && reply.body["error"].is_object()) {
        const json& e = reply.body["error"];
        reply.error.code = e.value("code", reply.error.code);
        reply.error.message = e.value("message", "");
      }
      if (res->has_header("Retry-After")) reply.error.retryAfterSeconds = std::atoi(res->get_header_value("Retry-After").c_str());
      return reply;
    }
    if (!reply.body.is_object()) {
      reply.error = {res->status, "bad_answer", "the answer is not a JSON object", 0};
      return reply;
    }
    if (job.path == "/v1/login") ticket = reply.body.value("sessionTicket", "");
    return reply;
  }
};

namespace {

// Reads an answer on the main thread; a field of the wrong type makes the whole answer a "bad_answer".
template <class T>
bool Read(const json& j, const char* name, T& out) {
  // A missing field and one of the wrong type both give false and leave out unchanged, so callers
  // that ignore the result keep the default of an optional field.
  auto it = j.find(name);
  if (it == j.end()) return false;
  try {
    out = it->get<T>();
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

// The status is 200 because callers get here only after Perform has accepted the reply.
BackendError BadAnswer(const std::string& what) { return {200, "bad_answer", what, 0}; }

}  // namespace

HttpBackendService::HttpBackendService(HttpBackendConfig config, std::function<void(std::function<void()>)> post,
                                       Log* log)
    : main_(std::make_shared<MainState>()),
      worker_(std::make_unique<Worker>(std::move(config), std::move(post), log)) {}

HttpBackendService::~HttpBackendService() = default;

void HttpBackendService::Send(std::string path, std::string body, bool needsTicket,
                              std::function<void(const Reply&)> onReply) {
  {
    std::lock_guard lock(worker_->mutex);
    worker_->jobs.push_back({std::move(path), std::move(body), needsTicket, std::move(onReply)});
  }
  worker_->wake.notify_one();
}

void HttpBackendService::LoginWithCustomId(const std::string& customId, bool createAccount,
                                           ResultFn<LoginResult> onSuccess, ErrorFn onError) {
  json body{{"titleId", worker_->config.titleId}, {"customId", customId}, {"createAccount", createAccount}};
  // With replace, invalid UTF-8 in the id is sent as U+FFFD; the default handler would throw here.
  Send("/v1/login", body.dump(-1, ' ', false, json::error_handler_t::replace), false,
       [main = main_, onSuccess, onError](const Reply& r) {
         LoginResult result;
         if (r.error.code.empty() && !Read(r.body, "playerId", result.playerId)) {
           if (onError) onError(BadAnswer("the login answer has no player id"));
           return;
         }
         if (!r.error.code.empty()) {
           if (onError) onError(r.error);
           return;
         }
         Read(r.body, "newlyCreated", result.newlyCreated);
         // State is updated before onSuccess, so that callback can already ask IsLoggedIn or
         // LastRelayToken. The captured main shares ownership, which keeps the state alive if the
         // service is destroyed before the posted callback runs.
         main->loggedIn = true;
         // The relay fields are optional, and one that is absent keeps its earlier value.
         Read(r.body, "relayToken", main->relayToken.token);
         Read(r.body, "relayTokenExpiresAt", main->relayToken.expiresAt);
         if (onSuccess) onSuccess(result);
       });
}

void HttpBackendService::UpdateUserTitleDisplayName(const std::string& displayName, ResultFn<std::string> onSuccess,
                                                    ErrorFn onError) {
  json body{{"displayName", displayName}};
  Send("/v1/displayName", body.dump(-1, ' ', false, json::error_handler_t::replace), true,
       [onSuccess, onError](const Reply& r) {
         if (!r.error.code.empty()) {
           if (onError) onError(r.error);
           return;
         }
         std::string name;
         Read(r.body, "displayName", name);
         if (onSuccess) onSuccess(name);
       });
}

void HttpBackendService::UpdatePlayerStatistics(const std::vector<StatisticUpdate>& statistics,
                                                std::function<void()> onSuccess, ErrorFn onError) {
  // An array from the outset, so an empty update is sent as [] and not null.
  json list = json::array();
  for (const StatisticUpdate& s : statistics) list.push_back({{"name", s.name}, {"value", s.value}});
  Send("/v1/statistics/update", json{{"statistics", list}}.dump(-1, ' ', false, json::error_handler_t::replace), true,
       [onSuccess, onError](const Reply& r) {
         if (!r.error.code.empty()) {
           if (onError) onError(r.error);
           return;
         }
         if (onSuccess) onSuccess();
       });
}

void HttpBackendService::GetPlayerStatistics(const std::vector<std::string>& names,
                                             ResultFn<std::vector<StatisticValue>> onSuccess, ErrorFn onError) {
  // Starts as an object, so that asking for all statistics sends {} and not null.
  json body = json::object();
  if (!names.empty()) body["names"] = names;
  Send("/v1/statistics/get", body.dump(-1, ' ', false, json::error_handler_t::replace), true,
       [onSuccess, onError](const Reply& r) {
         if (!r.error.code.empty()) {
           if (onError) onError(r.error);
           return;
         }
         std::vector<StatisticValue> values;
         auto list = r.body.find("statistics");
         if (list == r.body.end() || !list->is_array()) {
           if (onError) onError(BadAnswer("the statistics answer has no list"));
           return;
         }
         // One malformed statistic fails the whole call, so onSuccess does not see a partial list.
         for (const json& e : *list) {
           StatisticValue v;
           if (!e.is_object() || !Read(e, "name", v.name) || !Read(e, "value", v.value)) {
             if (onError) onError(BadAnswer("a statistic in the answer is malformed"));
             return;
           }
           values.push_back(v);
         }
         if (onSuccess) onSuccess(values);
       });
}

void HttpBackendService::GetLeaderboard(const LeaderboardRequest& request,
                                        ResultFn<std::vector<LeaderboardEntry>> onSuccess, ErrorFn onError) {
  json body{{"statistic", request.statisticName}, {"start", request.startPosition}, {"max", request.maxResultsCount}};
  Send("/v1/leaderboard", body.dump(-1, ' ', false, json::error_handler_t::replace), true,
       [onSuccess, onError](const Reply& r) {
         if (!r.error.code.empty()) {
           if (onError) onError(r.error);
           return;
         }
         auto list = r.body.find("entries");
         if (list == r.body.end() || !list->is_array()) {
           if (onError) onError(BadAnswer("the leaderboard answer has no entries"));
           return;
         }
         std::vector<LeaderboardEntry> entries;
         for (const json& e : *list) {
           LeaderboardEntry entry;
           // Position and value are required, whereas an entry without player id or name keeps
           // empty strings.
           if (!e.is_object() || !Read(e, "position", entry.position) || !Read(e, "value", entry.statValue)) {
             if (onError) onError(BadAnswer("a leaderboard entry is malformed"));
             return;
           }
           Read(e, "playerId", entry.playerId);
           Read(e, "displayName", entry.displayName);
           entries.push_back(entry);
         }
         if (onSuccess) onSuccess(entries);
       });
}

void HttpBackendService::GetRelayToken(ResultFn<RelayTokenResult> onSuccess, ErrorFn onError) {
  Send("/v1/relayToken", "{}", true, [main = main_, onSuccess, onError](const Reply& r) {
    RelayTokenResult result;
    if (r.error.code.empty() && !Read(r.body, "relayToken", result.token)) {
      if (onError) onError(BadAnswer("the answer has no relay token"));
      return;
    }
    if (!r.error.code.empty()) {
      if (onError) onError(r.error);
      return;
    }
    Read(r.body, "expiresAt", result.expiresAt);
    // Replaces the whole token, so a missing expiry becomes 0 here instead of keeping the old one
    // as the login does.
    main->relayToken = result;
    if (onSuccess) onSuccess(result);
  });
}

bool HttpBackendService::IsLoggedIn() const { return main_->loggedIn; }

RelayTokenResult HttpBackendService::LastRelayToken() const { return main_->relayToken; }

}  // namespace g22
