#include "HttpServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "Backend.h"

namespace g22::server {
namespace {

// cpp-httplib serves each connection on one thread for as long as it stays open, idle keep-alive time
// included. A fixed pool lets idle connections hold every thread, and a new client's request then waits
// unanswered until one of them times out. This pool starts a thread whenever a connection arrives with no
// thread free, up to `maxThreads`, and lets a thread that has been idle for a while end.
class GrowingPool : public httplib::TaskQueue {
 public:
  GrowingPool(size_t keepThreads, size_t maxThreads) : keep_(keepThreads), max_(maxThreads) {}
  ~GrowingPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(fn));
    if (idle_ < jobs_.size() && threads_ < max_) {
      ++threads_;
      ++idle_;
      try {
        std::thread([this] { Work(); }).detach();
      } catch (const std::system_error&) {
        --threads_;  // no thread to be had: the job waits for one of those there are
        --idle_;
      }
    }
    wake_.notify_one();
  }

  void shutdown() override {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    gone_.wait(lock, [&] { return threads_ == 0; });
  }

 private:
  static constexpr std::chrono::seconds kIdleEnd{30};

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      bool woken = wake_.wait_for(lock, kIdleEnd, [&] { return !jobs_.empty() || stopping_; });
      if (jobs_.empty() && (stopping_ || (!woken && threads_ > keep_))) break;
      if (jobs_.empty()) continue;
      std::function<void()> fn = std::move(jobs_.front());
      jobs_.pop_front();
      --idle_;
      lock.unlock();
      fn();
      lock.lock();
      ++idle_;
    }
    --idle_;
    --threads_;
    gone_.notify_all();
    // The last touch of the pool: its owner may destroy it as soon as the lock is let go.
    lock.unlock();
  }

  const size_t keep_, max_;
  std::mutex mutex_;
  std::condition_variable wake_, gone_;
  std::deque<std::function<void()>> jobs_;
  size_t threads_ = 0, idle_ = 0;
  bool stopping_ = false;
};

}  // namespace

struct HttpServer::Impl {
  httplib::Server http;
  int listenSocket = -1;
};

HttpServer::HttpServer(Backend& backend, HttpLimits limits) : impl_(std::make_unique<Impl>()) {
  httplib::Server& http = impl_->http;
  http.set_tcp_nodelay(true);
  // cpp-httplib listens with a backlog of 5: a crowd of clients connecting at once overflows it, and the
  // kernel resets the connections it has no room for. The socket is kept here so Bind can widen it. Only
  // SO_REUSEADDR, not cpp-httplib's SO_REUSEPORT, which would let a second server take the same port.
  http.set_socket_options([impl = impl_.get()](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    impl->listenSocket = sock;
  });
  http.new_task_queue = [limits] { return new GrowingPool(8, limits.maxConnections); };
  http.set_payload_max_length(limits.maxBodyBytes);
  http.set_read_timeout(limits.readTimeoutSeconds, 0);
  http.set_write_timeout(limits.readTimeoutSeconds, 0);
  http.set_keep_alive_timeout(limits.keepAliveSeconds);
  http.set_keep_alive_max_count(limits.keepAliveRequests);
  http.set_pre_routing_handler([limits](const httplib::Request& req, httplib::Response& res) {
    if (req.headers.size() <= limits.maxHeaders) return httplib::Server::HandlerResponse::Unhandled;
    Response e = ErrorResponse(431, "too_many_headers", "the request has too many headers");
    res.status = e.status;
    res.set_content(e.body, "application/json");
    return httplib::Server::HandlerResponse::Handled;
  });
  // Refusals made by the HTTP layer itself (oversized body, unknown route) answer the same JSON form.
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    const char* code = res.status == 413 ? "body_too_large" : res.status == 404 ? "not_found" : "http_error";
    Response e = ErrorResponse(res.status, code, "the request was refused");
    res.set_content(e.body, "application/json");
  });
  auto handler = [&backend](const httplib::Request& req, httplib::Response& res) {
    Request r{req.path, req.body, req.get_header_value("Authorization"), req.remote_addr};
    Response answer = backend.Handle(r);
    res.status = answer.status;
    if (answer.retryAfterSeconds > 0) res.set_header("Retry-After", std::to_string(answer.retryAfterSeconds));
    res.set_content(answer.body, "application/json");
  };
  for (const char* const* p = Backend::kPaths; *p; ++p) http.Post(*p, handler);
  http.Get("/v1/health", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"ok\":true}", "application/json");
  });
}

HttpServer::~HttpServer() = default;

int HttpServer::Bind(const std::string& address, int port) {
  int bound = port == 0 ? impl_->http.bind_to_any_port(address) : (impl_->http.bind_to_port(address, port) ? port : -1);
  // Listening again on a listening socket only changes its backlog.
  if (bound > 0 && impl_->listenSocket >= 0) ::listen(impl_->listenSocket, SOMAXCONN);
  return bound;
}

void HttpServer::Serve() { impl_->http.listen_after_bind(); }

void HttpServer::Stop() { impl_->http.stop(); }

}  // namespace g22::server
