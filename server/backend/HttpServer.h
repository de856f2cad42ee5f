// The backend on HTTP: binds, serves Backend::Handle on a pool of threads, stops finishing what is in flight.
#pragma once

#include <memory>
#include <string>

namespace g22::server {

class Backend;

struct HttpLimits {
  size_t maxBodyBytes = 16 * 1024;
  size_t maxHeaders = 32;
  int readTimeoutSeconds = 5;
  int keepAliveSeconds = 5;
  size_t keepAliveRequests = 10000;
  // Connections served at once (a thread each); more wait for one to close.
  size_t maxConnections = 1024;
};

class HttpServer {
 public:
  HttpServer(Backend& backend, HttpLimits limits = {});
  ~HttpServer();

  // Binds `address`:`port` (0 = any free port); the bound port, or -1 when the address cannot be bound.
  int Bind(const std::string& address, int port);
  // Accepts and serves until Stop(); call after Bind.
  void Serve();
  // From any thread: stops accepting, lets the requests in flight finish, makes Serve return.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace g22::server
