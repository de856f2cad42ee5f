// The floor under the backend's HTTP figures: cpp-httplib set up as the backend is (TCP_NODELAY, keep-alive,
// the same limits), answering every POST with a constant JSON object and no work at all.
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdlib>
#include <iostream>
#include <thread>

int main(int argc, char** argv) {
  int port = argc > 1 ? std::atoi(argv[1]) : 0;
  httplib::Server http;
  http.set_tcp_nodelay(true);
  // The backend's own socket setup: SO_REUSEADDR, and a full backlog set after the bind.
  int listenSocket = -1;
  http.set_socket_options([&listenSocket](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listenSocket = sock;
  });
  http.new_task_queue = [] { return new httplib::ThreadPool(64); };
  http.set_payload_max_length(16 * 1024);
  http.set_keep_alive_timeout(5);
  http.set_keep_alive_max_count(10000);
  http.Post(R"(/v1/.*)", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"entries":[]})", "application/json");
  });
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  int bound = port == 0 ? http.bind_to_any_port("127.0.0.1") : (http.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound < 0) return 1;
  ::listen(listenSocket, SOMAXCONN);
  std::thread serve([&] { http.listen_after_bind(); });
  std::cout << "constant listening on 127.0.0.1:" << bound << std::endl;
  int sig = 0;
  sigwait(&set, &sig);
  http.stop();
  serve.join();
}
