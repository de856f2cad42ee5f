#include "HttpServer.h"

#include <httplib.h>

#include "Backend.h"

namespace g22::server {

struct HttpServer::Impl {
  httplib::Server http;
};

HttpServer::HttpServer(Backend& backend, HttpLimits limits) : impl_(std::make_unique<Impl>()) {
  httplib::Server& http = impl_->http;
  http.set_tcp_nodelay(true);
  // A keep-alive connection holds a pool thread for as long as it lasts: room for many clients at once.
  http.new_task_queue = [] { return new httplib::ThreadPool(64); };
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
  if (port == 0) return impl_->http.bind_to_any_port(address);
  return impl_->http.bind_to_port(address, port) ? port : -1;
}

void HttpServer::Serve() { impl_->http.listen_after_bind(); }

void HttpServer::Stop() { impl_->http.stop(); }

}  // namespace g22::server
