// Makes N accounts on a running backend (named, each with one score) and writes their session tickets to a
// file, one a line, for the load scripts.
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: bench_backend_seed PORT ACCOUNTS TICKET_FILE\n";
    return 2;
  }
  httplib::Client c("127.0.0.1", std::atoi(argv[1]));
  c.set_tcp_nodelay(true);
  c.set_keep_alive(true);
  std::ofstream out(argv[3]);
  int n = std::atoi(argv[2]);
  for (int i = 0; i < n; ++i) {
    nlohmann::json login{{"titleId", "G22"}, {"customId", "seed-" + std::to_string(i)}, {"createAccount", true}};
    auto r = c.Post("/v1/login", login.dump(), "application/json");
    if (!r || r->status != 200) {
      std::cerr << "login failed\n";
      return 1;
    }
    std::string ticket = nlohmann::json::parse(r->body)["sessionTicket"];
    httplib::Headers h{{"Authorization", "Bearer " + ticket}};
    c.Post("/v1/displayName", h, nlohmann::json{{"displayName", "Piloto " + std::to_string(i)}}.dump(),
           "application/json");
    c.Post("/v1/statistics/update", h,
           nlohmann::json{{"statistics", {{{"name", "Ranking"}, {"value", i % 101}}}}}.dump(), "application/json");
    out << ticket << "\n";
  }
}
