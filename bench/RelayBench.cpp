// The relay under load, against raw ENet echoing the same traffic in the same run:
//   1. 2,000 clients in 1,000 rooms of two, each sending a 64-byte state at 20 Hz: the relay's CPU, the
//      latency it adds at p99 over the echo's, and the share of states lost;
//   2. a join storm: 10,000 clients connecting to one relay process and joining at random all at once, the
//      rooms they end in and the time from each join-random request to its joined answer, beside ENet's own
//      connect handshake through the relay and against raw ENet for the same clients;
//   3. memory after many room cycles (create, join, both leave).
// Usage: bench_relay [--clients N] [--seconds S] [--storm N] [--cycles N] [--cores SERVER,GENERATOR]
//                    [--pass-us US] [--per-host N]
#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Relay.h"
#include "RelayToken.h"
#include "protocol/RelayProtocol.h"

using namespace g22;
using namespace g22::protocol;

namespace {

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

long RssKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// The server runs on one core and the generator on another, so neither's work shows up in the other's figures.
int serverCore = 0, generatorCore = 1;
// The relay's pass interval and players per ENet host, when given (--pass-us, --per-host).
int passMicros = -1, peersPerHost = 0;

void PinToCore(pthread_t t, int core, const char* name = nullptr) {
  if (name) pthread_setname_np(t, name);
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core % std::max(1u, std::thread::hardware_concurrency()), &set);
  pthread_setaffinity_np(t, sizeof set, &set);
}
void PinToCore(std::thread& t, int core, const char* name = "server") { PinToCore(t.native_handle(), core, name); }

// Kernel buffers big enough for a burst of every client at once (capped by net.core.rmem_max / wmem_max).
constexpr int kSocketBufferBytes = 4 * 1024 * 1024;
void EnlargeBuffers(ENetHost* h) {
  enet_socket_set_option(h->socket, ENET_SOCKOPT_RCVBUF, kSocketBufferBytes);
  enet_socket_set_option(h->socket, ENET_SOCKOPT_SNDBUF, kSocketBufferBytes);
}

double Percentile(std::vector<int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return static_cast<double>(v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))]);
}

// A server thread that measures its own CPU time while it runs.
struct ServerThread {
  std::atomic<bool> stop{false};
  std::atomic<bool> measuring{false};
  double cpuAtStart = 0, cpuAtEnd = 0;
  std::thread thread;
};

// The baseline: raw ENet that passes each packet on to the sender's partner (peers paired in connect order),
// serviced the plain way: a service, then every event it has. Past 4,095 peers (one host's most) it opens
// several hosts on the one port, as the relay does, and services each in turn.
class EchoServer {
 public:
  explicit EchoServer(int peers = 4095) {
    int count = (peers + 4094) / 4095;
    for (int i = 0; i < count; ++i) {
      ENetHost* h = enet_host_create(nullptr, 4095, kChannelCount, 0, 0);
      int on = 1;
      sockaddr_in sin{};
      sin.sin_family = AF_INET;
      sin.sin_port = htons(port);
      sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      setsockopt(h->socket, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
      if (bind(h->socket, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) std::abort();
      enet_socket_get_address(h->socket, &h->address);
      EnlargeBuffers(h);
      port = h->address.port;
      hosts_.push_back(h);
    }
  }
  ~EchoServer() {
    for (ENetHost* h : hosts_) enet_host_destroy(h);
  }
  void Run(ServerThread& st) {
    bool was = false;
    while (!st.stop) {
      if (st.measuring != was) {
        was = st.measuring;
        (was ? st.cpuAtStart : st.cpuAtEnd) = ThreadCpuSeconds();
      }
      if (hosts_.size() > 1) {
        std::vector<pollfd> fds;
        for (ENetHost* h : hosts_) fds.push_back(pollfd{h->socket, POLLIN, 0});
        poll(fds.data(), fds.size(), 1);
      }
      for (ENetHost* h : hosts_) {
        ENetEvent e;
        int r = enet_host_service(h, &e, hosts_.size() > 1 ? 0 : 1);
        while (r > 0) {
          Handle(e);
          r = enet_host_check_events(h, &e);
        }
      }
    }
  }
  uint16_t port = 0;

 private:
  void Handle(ENetEvent& e) {
    if (e.type == ENET_EVENT_TYPE_CONNECT) {
      // As the relay does: no thinning of unreliable packets on a slow round trip.
      enet_peer_throttle_configure(e.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
      if (waiting_) {
        partner_[waiting_] = e.peer;
        partner_[e.peer] = waiting_;
        waiting_ = nullptr;
      } else {
        waiting_ = e.peer;
      }
    } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
      auto it = partner_.find(e.peer);
      if (it != partner_.end() && e.channelID == kChannelState) {
        enet_peer_send(it->second, kChannelState, enet_packet_create(e.packet->data, e.packet->dataLength, 0));
      }
      enet_packet_destroy(e.packet);
    }
  }
  std::vector<ENetHost*> hosts_;
  ENetPeer* waiting_ = nullptr;
  std::map<ENetPeer*, ENetPeer*> partner_;
};

struct Client {
  ENetPeer* peer = nullptr;
  int index = 0;
  bool connected = false, welcomed = false, joined = false, dropped = false;
  int32_t actor = 0;
  int64_t connectAt = 0, connectedAt = 0, helloAt = 0, joinAskedAt = 0, joinedAt = 0;
  bool created = false;  // told "no match", it made the room
  size_t host = 0;
  std::vector<uint8_t> hello;
  uint64_t received = 0;
  std::string room;
};

// Clients spread over many ENet hosts, a few on each: every host is a socket of its own, a source address
// the server's kernel spreads over its sockets as it would real devices. A host is serviced when its
// socket has data, when a client of it has sent, and every 50 ms for ENet's timers.
class Generator {
 public:
  static constexpr int kClientsPerHost = 10;
  static constexpr int64_t kIdleServiceUs = 50'000;  // ENet pings every 500 ms
  Generator(uint16_t port, int count, bool relay, std::string key) : relay_(relay), key_(std::move(key)) {
    epoll_ = epoll_create1(0);
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    clients_.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      if (i % kClientsPerHost == 0) {
        hosts_.push_back(enet_host_create(nullptr, kClientsPerHost, kChannelCount, 0, 0));
        enet_socket_set_option(hosts_.back()->socket, ENET_SOCKOPT_RCVBUF, 256 * 1024);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = hosts_.size() - 1;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, hosts_.back()->socket, &ev);
        ready_.push_back(0);
        dirty_.push_back(1);
        servicedAt_.push_back(0);
      }
      clients_[static_cast<size_t>(i)].host = hosts_.size() - 1;
      // The token comes from the backend before a device connects: signed here, ahead of the clock.
      if (relay_) {
        clients_[static_cast<size_t>(i)].hello = Encode(Message{
            Msg::kHello,
            Hello{kProtocolVersion, "garagem22", "1.0",
                  server::SignRelayToken({"p" + std::to_string(i), "G22", std::time(nullptr) + 3600}, key_), "p"}});
      }
      clients_[static_cast<size_t>(i)].index = i;
    }
    for (Client& c : clients_) {
      c.connectAt = NowUs();
      c.peer = enet_host_connect(hosts_[c.host], &a, kChannelCount, 0);
      c.peer->data = &c;
    }
  }
  // Says goodbye, so that the server frees its peers now rather than at their timeout.
  ~Generator() {
    for (Client& c : clients_) {
      if (c.connected) enet_peer_disconnect_now(c.peer, 0);
    }
    for (ENetHost* h : hosts_) enet_host_destroy(h);
    close(epoll_);
  }

  void Send(Client& c, const Message& m, uint8_t channel) {
    auto b = Encode(m);
    SendBytes(c, b.data(), b.size(), channel);
  }
  void SendBytes(Client& c, const uint8_t* data, size_t size, uint8_t channel) {
    enet_peer_send(c.peer, channel,
                   enet_packet_create(data, size, channel == kChannelReliable ? ENET_PACKET_FLAG_RELIABLE : 0));
    dirty_[c.host] = 1;
  }

  // Services every host once (sending what was queued first); `onMessage` sees each decoded message.
  template <class F>
  void Service(F&& onMessage) {
    // Which sockets have data: epoll, as a poll over a thousand sockets would cost the generator more than
    // the traffic does.
    epoll_event events[256];
    int n = epoll_wait(epoll_, events, 256, 0);
    for (int k = 0; k < n; ++k) ready_[events[k].data.u64] = 1;
    int64_t now = NowUs();
    for (size_t i = 0; i < hosts_.size(); ++i) {
      if (!ready_[i] && !dirty_[i] && now - servicedAt_[i] < kIdleServiceUs) continue;
      ready_[i] = 0;
      dirty_[i] = 0;
      servicedAt_[i] = now;
      ENetHost* h = hosts_[i];
      ENetEvent e;
      int r = enet_host_service(h, &e, 0);
      bool again = false;
      while (r > 0) {
        if (e.type != ENET_EVENT_TYPE_RECEIVE) again = true;
        auto* c = static_cast<Client*>(e.peer->data);
        if (e.type == ENET_EVENT_TYPE_CONNECT) {
          c->connected = true;
          c->connectedAt = NowUs();
          if (relay_) {
            c->helloAt = NowUs();
            SendBytes(*c, c->hello.data(), c->hello.size(), kChannelReliable);
          }
        } else if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
          c->dropped = true;
        } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
          if (relay_) {
            if (auto m = Decode(e.packet->data, e.packet->dataLength)) onMessage(*c, *m);
          } else {
            onMessage(*c, Message{Msg::kViewStateFwd, RawState(e.packet->data, e.packet->dataLength)});
          }
          enet_packet_destroy(e.packet);
        }
        r = enet_host_check_events(h, &e);
        if (r == 0 && again) {  // ENet stops reading at a connect: read on
          again = false;
          r = enet_host_service(h, &e, 0);
        }
      }
    }
  }

  static protocol::ViewState RawState(const uint8_t* d, size_t n) {
    protocol::ViewState s;
    if (n >= 8) {
      int64_t t;
      std::memcpy(&t, d, 8);
      s.values.emplace_back(std::in_place_type<int32_t>, static_cast<int32_t>(t));
      s.serverTime = static_cast<int32_t>(t >> 32);
    }
    return s;
  }

  std::vector<Client> clients_;
  std::vector<ENetHost*> hosts_;
  int epoll_ = -1;
  std::vector<char> ready_;
  std::vector<char> dirty_;
  std::vector<int64_t> servicedAt_;
  bool relay_;
  std::string key_;
};

// A 64-byte state: through the relay a view state with a send time, for the echo the same size of bytes.
std::vector<uint8_t> EchoPayload(int64_t sentUs) {
  std::vector<uint8_t> b(64, 0);
  std::memcpy(b.data(), &sentUs, 8);
  return b;
}
protocol::ViewState RelayState(int32_t viewId, int64_t sentUs) {
  protocol::ViewState s;
  s.viewId = viewId;
  s.serverTime = static_cast<int32_t>(sentUs >> 32);
  s.values.emplace_back(std::in_place_type<int32_t>, static_cast<int32_t>(sentUs));
  // 64 bytes on the wire: type 1, view 4, time 4, flag 1, transform 40, count 1, send time 5, four flags 8.
  s.values.emplace_back(std::in_place_type<bool>, false);
  s.values.emplace_back(std::in_place_type<bool>, false);
  s.values.emplace_back(std::in_place_type<bool>, false);
  s.values.emplace_back(std::in_place_type<bool>, false);
  return s;
}

struct LoadResult {
  double cpuShare = 0;
  double p50 = 0, p99 = 0;
  uint64_t sent = 0, received = 0;
  int ready = 0;
  size_t wireBytes = 0;
};

LoadResult RunLoad(uint16_t port, ServerThread& st, int clients, double seconds, bool relay, const std::string& key) {
  Generator g(port, clients, relay, key);
  std::vector<int64_t> latencies;
  std::vector<int32_t> viewOf(static_cast<size_t>(clients), 0);
  int ready = 0;
  auto onMessage = [&](Client& c, const Message& m) {
    switch (m.type) {
      case Msg::kWelcome:
        c.welcomed = true;
        // Even clients create, odd ones join by name once both are in: 1,000 rooms of two, without a race.
        if (c.index % 2 == 0) {
          g.Send(c, Message{Msg::kCreateRoom, CreateRoom{"R" + std::to_string(c.index), "", false, true, 2}},
                 kChannelReliable);
        } else if (g.clients_[static_cast<size_t>(c.index - 1)].joined) {
          g.Send(c, Message{Msg::kJoinRoom, Text{0, "R" + std::to_string(c.index - 1)}}, kChannelReliable);
        }
        break;
      case Msg::kJoinedRoom: {
        c.joined = true;
        c.actor = std::get<JoinedRoom>(m.body).localActor;
        viewOf[static_cast<size_t>(c.index)] = c.actor * kViewsPerActor + 1;
        ObjectInfo o;
        o.viewId = viewOf[static_cast<size_t>(c.index)];
        o.resource = "gol";
        g.Send(c, Message{Msg::kInstantiate, o}, kChannelReliable);
        if (c.index % 2 == 0 && g.clients_[static_cast<size_t>(c.index + 1)].welcomed) {
          Client& partner = g.clients_[static_cast<size_t>(c.index + 1)];
          g.Send(partner, Message{Msg::kJoinRoom, Text{0, "R" + std::to_string(c.index)}}, kChannelReliable);
        }
        ++ready;
        break;
      }
      case Msg::kViewStateFwd: {
        const auto& s = std::get<protocol::ViewState>(m.body);
        if (s.values.empty()) break;
        int64_t sent = (static_cast<int64_t>(s.serverTime) << 32) |
                       static_cast<uint32_t>(std::get<int32_t>(s.values[0]));
        latencies.push_back(NowUs() - sent);
        ++c.received;
        break;
      }
      default: break;
    }
  };
  // Set up: everybody connected (and, through the relay, in its room with its object).
  int64_t deadline = NowUs() + 60'000'000;
  while (NowUs() < deadline) {
    g.Service(onMessage);
    int connected = 0;
    for (auto& c : g.clients_) connected += c.connected ? 1 : 0;
    if (relay ? ready == clients : connected == clients) break;
  }
  for (int i = 0; i < 200; ++i) {  // let the instantiations land
    g.Service(onMessage);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  latencies.clear();
  for (auto& c : g.clients_) c.received = 0;

  LoadResult result;
  result.ready = relay ? ready : clients;
  st.measuring = true;
  int64_t start = NowUs();
  int64_t end = start + static_cast<int64_t>(seconds * 1e6);
  // Client i sends at start + i * 50ms / clients + k * 50ms: an even spread over each 20 Hz period.
  int64_t period = 50'000;
  int64_t tick = 0;
  while (NowUs() < end) {
    int64_t now = NowUs();
    int64_t due = (now - start) * clients / period;
    for (; tick < due; ++tick) {
      Client& c = g.clients_[static_cast<size_t>(tick % clients)];
      int64_t t = NowUs();
      if (relay) {
        auto bytes = Encode(Message{Msg::kViewState, RelayState(viewOf[static_cast<size_t>(c.index)], t)});
        result.wireBytes = bytes.size();
        g.SendBytes(c, bytes.data(), bytes.size(), kChannelState);
      } else {
        auto bytes = EchoPayload(t);
        result.wireBytes = bytes.size();
        g.SendBytes(c, bytes.data(), bytes.size(), kChannelState);
      }
      ++result.sent;
    }
    g.Service(onMessage);
  }
  st.measuring = false;
  double wall = static_cast<double>(NowUs() - start) / 1e6;
  int64_t drainUntil = NowUs() + 300'000;
  while (NowUs() < drainUntil) g.Service(onMessage);
  result.cpuShare = (st.cpuAtEnd - st.cpuAtStart) / std::max(1e-9, wall);
  for (auto& c : g.clients_) result.received += c.received;
  result.p50 = Percentile(latencies, 0.50);
  result.p99 = Percentile(latencies, 0.99);
  return result;
}

relay::RelayConfig BenchConfig(const std::string& key, size_t maxPeers = relay::RelayConfig{}.maxPeers) {
  relay::RelayConfig config;
  config.tokenKey = key;
  config.connectsPerSecondPerAddress = 1'000'000;  // every client comes from 127.0.0.1 here
  // A pair cycling rooms as fast as it can sends far more than a player's 200 a second; a dropped request
  // would stall its cycles for good.
  config.messagesPerSecond = 1'000'000;
  config.maxPeers = maxPeers;
  if (passMicros >= 0) config.passMicros = static_cast<uint32_t>(passMicros);
  if (peersPerHost > 0) config.peersPerHost = static_cast<size_t>(peersPerHost);
  return config;
}

// The ENet handshake alone: `count` clients connecting at once to raw ENet; connect to connected, in us.
std::vector<int64_t> RawConnectTimes(int count) {
  EchoServer server(count);
  ServerThread st;
  st.thread = std::thread([&] { server.Run(st); });
  PinToCore(st.thread, serverCore);
  std::vector<int64_t> times;
  {
    Generator g(server.port, count, false, "");
    int64_t deadline = NowUs() + 60'000'000;
    int connected = 0;
    while (connected < count && NowUs() < deadline) {
      g.Service([](Client&, const Message&) {});
      connected = 0;
      for (auto& c : g.clients_) connected += c.connected ? 1 : 0;
    }
    for (auto& c : g.clients_) {
      if (c.connected) times.push_back(c.connectedAt - c.connectAt);
    }
  }
  st.stop = true;
  st.thread.join();
  return times;
}

std::string Spread(const std::vector<int64_t>& us) {
  char text[96];
  std::snprintf(text, sizeof text, "p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu)", Percentile(us, 0.5) / 1000,
                Percentile(us, 0.99) / 1000, Percentile(us, 1.0) / 1000, us.size());
  return text;
}

void StormAndCycles(int storm, int cycles, const std::string& key) {
  std::vector<int64_t> rawConnect = RawConnectTimes(storm);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  relay::Relay relay(BenchConfig(key, static_cast<size_t>(std::max(storm, 2000)) + 1000));
  std::string error;
  if (!relay.Start(&error)) {
    std::fprintf(stderr, "relay: %s\n", error.c_str());
    std::exit(1);
  }
  ServerThread st;
  st.thread = std::thread([&] { relay.Run(st.stop); });
  PinToCore(st.thread, serverCore, "relay");

  // The join storm: everybody connects at once and, once welcomed, joins at random; a client told "no
  // match" creates a room.
  {
    Generator g(relay.Port(), storm, true, key);
    std::vector<int64_t> joinTimes, joinedWaiting, joinedCreated;
    int joined = 0;
    std::map<std::string, int> roomSizes;
    auto onMessage = [&](Client& c, const Message& m) {
      if (m.type == Msg::kWelcome) {
        c.joinAskedAt = NowUs();
        g.Send(c, Message{Msg::kJoinRandom, Empty{}}, kChannelReliable);
      } else if (m.type == Msg::kJoinRandomFailed) {
        c.created = true;
        g.Send(c, Message{Msg::kCreateRoom, CreateRoom{"S" + std::to_string(c.index), "", true, true, 2}},
               kChannelReliable);
      } else if (m.type == Msg::kJoinedRoom) {
        c.joinedAt = NowUs();
        joinTimes.push_back(c.joinedAt - c.joinAskedAt);
        (c.created ? joinedCreated : joinedWaiting).push_back(c.joinedAt - c.joinAskedAt);
        ++roomSizes[std::get<JoinedRoom>(m.body).name];
        ++joined;
      }
    };
    int64_t stormStart = NowUs();
    double cpu0 = ProcessCpuSeconds(), generatorCpu0 = ThreadCpuSeconds();
    int64_t deadline = stormStart + 60'000'000;
    int dropped = 0;
    while (joined + dropped < storm && NowUs() < deadline) {
      g.Service(onMessage);
      dropped = 0;
      for (auto& c : g.clients_) dropped += c.dropped ? 1 : 0;
    }
    double wall = (NowUs() - stormStart) / 1e6;
    double generatorCpu = ThreadCpuSeconds() - generatorCpu0;
    double relayCpu = ProcessCpuSeconds() - cpu0 - generatorCpu;
    std::vector<int64_t> connectTimes, helloToJoined;
    for (auto& c : g.clients_) {
      if (c.connected) connectTimes.push_back(c.connectedAt - c.connectAt);
      if (c.joinedAt != 0) helloToJoined.push_back(c.joinedAt - c.helloAt);
    }
    std::map<int, int> bySize;
    for (auto& [name, n] : roomSizes) ++bySize[n];
    std::printf("join storm: %d clients connect at once to one relay process (%zu ENet hosts on one port), each "
                "joins at random once welcomed\n",
                storm, relay.HostCount());
    std::printf("  over in %.2f s; CPU busy in that time: relay %.0f %%, generator %.0f %%; %d clients dropped by "
                "ENet\n",
                wall, 100 * relayCpu / wall, 100 * generatorCpu / wall, dropped);
    std::printf("  rooms: %d of two, %d of one; %d clients in no room (goal: rooms of exactly two, at most one "
                "waiting)\n",
                bySize[2], bySize[1], storm - joined);
    std::printf("  join, from the client's join-random request to its joined answer (a client told \"no match\" "
                "counts until its own room is made): %s (goal: p99 <= 5 ms)\n",
                Spread(joinTimes).c_str());
    std::printf("    of which put in a room at once: %s; told \"no match\", then created: %s\n",
                Spread(joinedWaiting).c_str(), Spread(joinedCreated).c_str());
    std::printf("  ENet's own connect handshake (enet_host_connect to the client's connect event), not the relay's "
                "work: through the relay %s; raw ENet, the same %d clients at once: %s\n",
                Spread(connectTimes).c_str(), storm, Spread(rawConnect).c_str());
    std::printf("  whole way in, from the client's hello to its joined answer: %s\n", Spread(helloToJoined).c_str());
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));

  // The same joins spread out: 2,000 clients connected and welcomed first, then one join-random request
  // every half millisecond. What the relay itself takes to answer a join, without a storm's queue ahead of it.
  {
    const int count = 2000;
    Generator g(relay.Port(), count, true, key);
    std::vector<int64_t> joinTimes, direct, created;
    int welcomed = 0, joined = 0;
    auto onMessage = [&](Client& c, const Message& m) {
      if (m.type == Msg::kWelcome) {
        ++welcomed;
      } else if (m.type == Msg::kJoinRandomFailed) {
        c.created = true;
        g.Send(c, Message{Msg::kCreateRoom, CreateRoom{"Q" + std::to_string(c.index), "", true, true, 2}},
               kChannelReliable);
      } else if (m.type == Msg::kJoinedRoom) {
        joinTimes.push_back(NowUs() - c.joinAskedAt);
        (c.created ? created : direct).push_back(joinTimes.back());
        ++joined;
      }
    };
    int64_t deadline = NowUs() + 60'000'000;
    while (welcomed < count && NowUs() < deadline) g.Service(onMessage);
    int64_t start = NowUs();
    int asked = 0;
    while (joined < count && NowUs() < deadline) {
      for (; asked < count && NowUs() >= start + asked * 500; ++asked) {
        Client& c = g.clients_[static_cast<size_t>(asked)];
        c.joinAskedAt = NowUs();
        g.Send(c, Message{Msg::kJoinRandom, Empty{}}, kChannelReliable);
      }
      g.Service(onMessage);
    }
    std::printf("spread joins: %d clients already welcomed ask to join at random one every 0.5 ms; join-random "
                "request to joined answer: %s\n",
                count, Spread(joinTimes).c_str());
    std::printf("  of which put in a room at once: %s; told \"no match\", then created: %s\n", Spread(direct).c_str(),
                Spread(created).c_str());
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));

  // Room cycles: pairs create a room, join it, and both leave, again and again.
  {
    const int pairs = 100;
    Generator g(relay.Port(), pairs * 2, true, key);
    int welcomed = 0;
    long done = 0;
    std::vector<int> round(static_cast<size_t>(pairs), 0);
    long rssBefore = 0;
    auto onMessage = [&](Client& c, const Message& m) {
      size_t pair = static_cast<size_t>(c.index / 2);
      std::string name = "C" + std::to_string(pair) + "-" + std::to_string(round[pair]);
      if (m.type == Msg::kWelcome) {
        ++welcomed;
      } else if (m.type == Msg::kJoinedRoom && c.index % 2 == 0) {
        g.Send(g.clients_[c.index + 1], Message{Msg::kJoinRoom, Text{0, name}}, kChannelReliable);
      } else if (m.type == Msg::kJoinedRoom) {
        g.Send(g.clients_[c.index - 1], Message{Msg::kLeaveRoom, Empty{}}, kChannelReliable);
        g.Send(c, Message{Msg::kLeaveRoom, Empty{}}, kChannelReliable);
      } else if (m.type == Msg::kLeftRoom && c.index % 2 == 1) {
        ++done;
        ++round[pair];
        if (done == cycles / 10) rssBefore = RssKiB();  // after the allocator has warmed up
        if (done + pairs <= cycles) {
          g.Send(g.clients_[c.index - 1],
                 Message{Msg::kCreateRoom,
                         CreateRoom{"C" + std::to_string(pair) + "-" + std::to_string(round[pair]), "", false, true, 2}},
                 kChannelReliable);
        }
      }
    };
    int64_t welcomeBy = NowUs() + 60'000'000;
    while (welcomed < pairs * 2 && NowUs() < welcomeBy) {
      g.Service(onMessage);
    }
    for (int p = 0; p < pairs; ++p) {
      g.Send(g.clients_[static_cast<size_t>(p * 2)],
             Message{Msg::kCreateRoom, CreateRoom{"C" + std::to_string(p) + "-0", "", false, true, 2}},
             kChannelReliable);
    }
    int64_t t0 = NowUs();
    int64_t deadline = t0 + 300'000'000;
    while (done < cycles && NowUs() < deadline) {
      g.Service(onMessage);
    }
    long rssAfter = RssKiB();
    std::printf("room cycles: %ld in %.1f s; resident memory %ld KiB after %d cycles, %ld KiB after %ld "
                "(%+.2f %%; goal within 5 %%); rooms left %zu\n",
                done, static_cast<double>(NowUs() - t0) / 1e6, rssBefore, cycles / 10, rssAfter, done,
                rssBefore ? 100.0 * static_cast<double>(rssAfter - rssBefore) / static_cast<double>(rssBefore) : 0.0,
                relay.RoomCount());
  }
  st.stop = true;
  st.thread.join();
}

}  // namespace

int main(int argc, char** argv) {
  int clients = 2000, storm = 10000, cycles = 100000;
  double seconds = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--clients") clients = std::atoi(argv[i + 1]) / 2 * 2;
    else if (a == "--seconds") seconds = std::atof(argv[i + 1]);
    else if (a == "--storm") storm = std::atoi(argv[i + 1]);
    else if (a == "--cycles") cycles = std::atoi(argv[i + 1]);
    else if (a == "--cores") std::sscanf(argv[i + 1], "%d,%d", &serverCore, &generatorCore);
    else if (a == "--pass-us") passMicros = std::atoi(argv[i + 1]);
    else if (a == "--per-host") peersPerHost = std::atoi(argv[i + 1]);
  }
  PinToCore(pthread_self(), generatorCore);
  if (enet_initialize() != 0) return 1;
  std::string key = server::NewRelayKey();

  LoadResult echo, rel;
  {
    EchoServer server;
    ServerThread st;
    st.thread = std::thread([&] { server.Run(st); });
    PinToCore(st.thread, serverCore);
    echo = RunLoad(server.port, st, clients, seconds, false, key);
    st.stop = true;
    st.thread.join();
  }
  {
    relay::Relay relay(BenchConfig(key));
    std::string error;
    if (!relay.Start(&error)) {
      std::fprintf(stderr, "relay: %s\n", error.c_str());
      return 1;
    }
    ServerThread st;
    st.thread = std::thread([&] {
      bool was = false;
      while (!st.stop) {
        if (st.measuring != was) {
          was = st.measuring;
          (was ? st.cpuAtStart : st.cpuAtEnd) = ThreadCpuSeconds();
        }
        relay.Poll(1);
      }
    });
    PinToCore(st.thread, serverCore, "relay");
    rel = RunLoad(relay.Port(), st, clients, seconds, true, key);
    st.stop = true;
    st.thread.join();
  }
  auto loss = [](const LoadResult& r) {
    return r.sent ? 100.0 * (1.0 - static_cast<double>(r.received) / static_cast<double>(r.sent)) : 0.0;
  };
  std::printf("load: %d clients in %d rooms, %zu-byte states at 20 Hz for %.0f s, server on one core\n", clients,
              clients / 2, rel.wireBytes, seconds);
  std::printf("  (CPU: the server thread's CPU time over the measured seconds' wall time; p50/p99: from a client's send "
              "of a state to its partner's receipt of it, on the generator's clock; loss: states sent and never "
              "received)\n");
  std::printf("  raw ENet echo: CPU %.1f %%, p50 %.0f us, p99 %.0f us, loss %.4f %% (%llu of %llu)\n",
              100 * echo.cpuShare, echo.p50, echo.p99, loss(echo), static_cast<unsigned long long>(echo.received),
              static_cast<unsigned long long>(echo.sent));
  std::printf("  relay:         CPU %.1f %%, p50 %.0f us, p99 %.0f us, loss %.4f %% (%llu of %llu), %d clients ready\n",
              100 * rel.cpuShare, rel.p50, rel.p99, loss(rel), static_cast<unsigned long long>(rel.received),
              static_cast<unsigned long long>(rel.sent), rel.ready);
  std::printf("  ratios relay/echo: CPU %.2f, p99 %.2f; relay-added p99 %.2f ms (goals: CPU <= 70 %%, added p99 <= "
              "2 ms, loss <= 0.01 %%)\n",
              echo.cpuShare > 0 ? rel.cpuShare / echo.cpuShare : 0.0, echo.p99 > 0 ? rel.p99 / echo.p99 : 0.0,
              (rel.p99 - echo.p99) / 1000);
  if (loss(echo) > 0.01) {
    std::printf("  the echo baseline itself lost %.4f %% (> 0.01 %%): this run's latency and loss figures say more "
                "about the machine than the relay\n",
                loss(echo));
  }
  StormAndCycles(storm, cycles, key);
  return 0;
}
