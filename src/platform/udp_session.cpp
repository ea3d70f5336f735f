// The peer session service over UDP: discovery by broadcast to a fixed
// port (answered by hosts) and by asking the hosts of a configured list;
// sessions as a star of members around the host on a reliable/unreliable
// UDP transport. The host holds the session (description, members with
// their addresses, players) and sends the whole of it to every member when
// it changes; members relay player messages through it. When the host
// goes, the remaining member with the lowest id takes over and the others
// join it again with their players. docs/network.md has the wire format.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <sstream>

#include "platform/lazy_library.h"
#include "platform/net_session.h"
#include "platform/net_test_hooks.h"
#include "platform/settings.h"

namespace zk::platform::net {

namespace {

// ENet is loaded when the first session opens its transport.
struct Enet {
  // Each type is taken from ENet's own header, so a call through the table is checked like a
  // direct one.
  decltype(&::enet_initialize) enet_initialize;
  decltype(&::enet_host_create) enet_host_create;
  decltype(&::enet_host_connect) enet_host_connect;
  decltype(&::enet_host_service) enet_host_service;
  decltype(&::enet_host_flush) enet_host_flush;
  decltype(&::enet_host_destroy) enet_host_destroy;
  decltype(&::enet_packet_create) enet_packet_create;
  decltype(&::enet_packet_destroy) enet_packet_destroy;
  decltype(&::enet_peer_send) enet_peer_send;
  decltype(&::enet_peer_disconnect_later) enet_peer_disconnect_later;
  decltype(&::enet_peer_reset) enet_peer_reset;
  decltype(&::enet_peer_timeout) enet_peer_timeout;
};

const Enet* enet_library() {
  // The static makes the lookup happen once and keeps its result. The bindings are chained with
  // &&, so the first symbol that cannot be bound ends the chain with false. Calls through the
  // table come after open_transport() has found it non-null.
  static const Enet* table = platform::bind_library<Enet>({"libenet.so.7"}, [](platform::LazyLibrary& lib, Enet& t) {
    return ZK_BIND(lib, t, enet_initialize) &&
           ZK_BIND(lib, t, enet_host_create) &&
           ZK_BIND(lib, t, enet_host_connect) &&
           ZK_BIND(lib, t, enet_host_service) &&
           ZK_BIND(lib, t, enet_host_flush) &&
           ZK_BIND(lib, t, enet_host_destroy) &&
           ZK_BIND(lib, t, enet_packet_create) &&
           ZK_BIND(lib, t, enet_packet_destroy) &&
           ZK_BIND(lib, t, enet_peer_send) &&
           ZK_BIND(lib, t, enet_peer_disconnect_later) &&
           ZK_BIND(lib, t, enet_peer_reset) &&
           ZK_BIND(lib, t, enet_peer_timeout);
  });
  return table;
}

// The steady clock does not jump when the system time is set, so deadlines and ages built on it
// hold.
int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint32_t random_u32() {
  static std::random_device rd;
  static std::mt19937 gen(rd());
  return uint32_t(gen());
}

Guid random_guid() {
  Guid g{};
  for (size_t i = 0; i < 16; i += 4) {
    const uint32_t r = random_u32();
    std::memcpy(g.data() + i, &r, 4);
  }
  return g;
}

// Timings (milliseconds).
constexpr int64_t kQueryInterval = 500;     // between discovery questions
// Eight question intervals (8 x 500), so a session stays listed through a few lost questions or
// answers.
constexpr int64_t kHeardFor = 4000;         // a session not heard for this long is dropped
constexpr int64_t kJoinTimeout = 3000;      // connect and welcome
constexpr int64_t kUnjoinedTimeout = 3000;  // a connection that does not join is dropped
constexpr int64_t kRejoinWait = 25000;      // the new host waits this long for members
constexpr int64_t kCandidateTimeout = 10000; // trying one new host that does not answer
// A candidate that answers "retry" is alive but has not yet noticed that the
// host is gone; it notices within the transport's timeout (at most 12 s), so
// it is asked for longer before the next one is tried.
constexpr int64_t kRetryWindow = 20000;
constexpr int64_t kRetryDelay = 300;
constexpr int64_t kCloseWait = 1000;        // for disconnections to be acknowledged
// These caps bound the work of one poll, so steady traffic cannot keep the caller inside it; the
// rest waits for the next poll.
constexpr int kEventsPerPoll = 512;
constexpr int kDatagramsPerPoll = 64;
constexpr int kAnswersPerSecond = 64;
// The spare connections let a newcomer reach a full session and be told that it is full.
constexpr size_t kPeers = kMaxMembers + 8;

// The disconnection data says why.
constexpr uint32_t kByeLeaving = 0;   // a member leaves
// A connection lost by timeout arrives with data 0, the same as kByeLeaving; on_disconnect() takes
// everything from the host except kByeRefused as a reason to migrate.
constexpr uint32_t kByeHostGone = 1;  // the host leaves: take over
constexpr uint32_t kByeRefused = 2;   // refused or removed: the session is lost
constexpr uint32_t kByeRetry = 3;     // not the host yet: ask again

// Token bucket for one peer's messages and bytes.
struct Bucket {
  double msgs = 0, bytes = 0;
  int64_t last = 0;
  // Refills by the time passed, then pays one message and n bytes, or nothing when either is
  // short. At 2000 messages and 4e6 bytes a second the caps are 500 messages and 2e6 bytes; from
  // empty, 10 ms bring back 20 messages and 40000 bytes. The time moves on after a refusal too, as
  // its refill has been added.
  bool take(size_t n, double msg_rate, double byte_rate) {
    const int64_t t = now_ms();
    const double dt = double(t - last) / 1000.0;
    last = t;
    msgs = std::min(msg_rate / 4, msgs + dt * msg_rate);
    bytes = std::min(byte_rate / 2, bytes + dt * byte_rate);
    if (msgs < 1 || bytes < double(n)) return false;
    msgs -= 1;
    bytes -= double(n);
    return true;
  }
};

struct PeerState {
  // Filled in by on_join() on the host. A guest's entry for its host keeps 0 and joined false.
  uint32_t member = 0;
  bool joined = false;
  int64_t since = 0;
  Bucket bucket;
};

struct Queued {
  uint32_t from = 0;  // 0: a system message
  uint32_t to = 0;
  std::vector<uint8_t> data;
};

struct Heard {
  Answer answer;
  // The sender address of the answer, in network byte order; the port comes from the answer's
  // content.
  uint32_t ipv4 = 0;
  int64_t seen = 0;
};

// The datagram loops read until recvfrom() fails, so a blocking descriptor would hang them after
// the last datagram.
bool set_nonblocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

std::vector<uint32_t> interface_broadcasts() {
  std::vector<uint32_t> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    if (!(a->ifa_flags & IFF_BROADCAST) || (a->ifa_flags & IFF_LOOPBACK) || !a->ifa_broadaddr) continue;
    const uint32_t b = reinterpret_cast<const sockaddr_in*>(a->ifa_broadaddr)->sin_addr.s_addr;
    // Interfaces on the same subnet share a broadcast address, which needs to be asked just once.
    if (std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
  }
  freeifaddrs(list);
  return out;
}

class UdpSessionService final : public SessionService {
 public:
  explicit UdpSessionService(const NetConfig& c) : cfg_(c) {}
  ~UdpSessionService() override {
    close_session();
    close_fd(query_fd_);
  }

  std::vector<Provider> enum_connections(const Guid&) override {
    Provider p;
    p.short_name = "TCP/IP";
    p.long_name = "TCP/IP: UDP on the local network and to listed hosts";
    const char* tag = "ZKN-UDP1";
    p.data.assign(tag, tag + 8);
    return {p};
  }

  // Accepts just the eight bytes that enum_connections() hands out; the size is tested first, so
  // memcmp() stays within the span. Until this has succeeded, listing, creating and joining
  // sessions fail.
  Result init_connection(std::span<const uint8_t> data) override {
    const char* tag = "ZKN-UDP1";
    if (data.size() != 8 || std::memcmp(data.data(), tag, 8) != 0) return Result::Failed;
    conn_init_ = true;
    return Result::Ok;
  }

  Result enum_sessions(const Guid& app, bool stop, std::vector<SessionInfo>& out) override {
    out.clear();
    if (!conn_init_) return Result::Failed;
    // Stopping closes the question socket, so no more answers are read; sessions already heard are
    // still listed until they are older than kHeardFor.
    if (stop) {
      close_fd(query_fd_);
    } else {
      ask(app);
    }
    poll();
    const int64_t t = now_ms();
    for (auto it = heard_.begin(); it != heard_.end();) {
      if (t - it->second.seen > kHeardFor) {
        it = heard_.erase(it);
        continue;
      }
      const Heard& h = it->second;
      if (h.answer.app == app) {
        SessionInfo s{h.answer.instance, h.answer.desc, h.answer.players};
        // The session this process is in may have changed since its host last answered, so the
        // live copy is shown instead.
        if (in_session() && snap_.instance == s.instance) {
          s.desc = snap_.desc;
          s.players = uint32_t(view_players_.size());
        }
        out.push_back(std::move(s));
      }
      ++it;
    }
    return Result::Ok;
  }

  Result create_session(const Guid& app, const Desc& desc, Guid& instance) override {
    if (!conn_init_) return Result::Failed;
    // The old session has to go first: open_transport() overwrites enet_ and asks for the same
    // port.
    close_session();
    if (!open_transport()) return Result::Failed;
    app_ = app;
    instance = random_guid();
    snap_ = Snapshot{};
    snap_.instance = instance;
    snap_.desc = desc;
    snap_.desc.flags |= kDescMigrateHost;
    snap_.host_member = 1;
    snap_.next_member = 2;
    // The host is member 1, without an address; on_join() records the addresses of the others, who
    // are numbered from 2.
    snap_.members = {MemberRec{1, 0, 0}};
    me_ = 1;
    next_seq_ = 1;
    role_ = Role::Host;
    open_responder();
    // With view_valid_ false, refresh_view() stores the first view without queueing messages about
    // the starting state.
    view_valid_ = false;
    refresh_view();
    return Result::Ok;
  }

  // Works for a session that enum_sessions() has heard of, since its address and port come from
  // that answer. Any running session is then closed, even if the join fails later. The call blocks
  // for about kJoinTimeout at most, driving the transport itself until on_joining_reply() makes
  // this a guest or the attempt ends.
  Result join_session(const Guid& app, const Guid& instance) override {
    if (!conn_init_) return Result::Failed;
    const auto h = heard_.find(instance);
    if (h == heard_.end() || h->second.answer.app != app) return Result::Failed;
    const uint32_t ipv4 = h->second.ipv4;
    const uint16_t port = h->second.answer.session_port;
    close_session();
    if (!open_transport()) return Result::Failed;
    app_ = app;
    snap_ = Snapshot{};
    // Needed before connecting: the join request carries this id, and on_joining_reply() ignores a
    // welcome for another one.
    snap_.instance = instance;
    start_joining(ipv4, port, false);
    const int64_t deadline = now_ms() + kJoinTimeout;
    while (joining_.state == Joining::Connecting || joining_.state == Joining::Sent) {
      if (now_ms() > deadline) break;
      // Waits up to 10 ms for an event, so the hook runs about 100 times a second while the
      // network is quiet.
      service(10);
      run_blocking_wait_hook();
    }
    if (role_ == Role::Guest) return Result::Ok;
    close_session();
    return Result::Failed;
  }

  Result get_desc(Desc& desc) override {
    poll();
    if (!in_session()) return Result::Failed;
    desc = snap_.desc;
    return Result::Ok;
  }

  Result set_desc(const Desc& desc) override {
    if (role_ != Role::Host) return Result::Failed;
    snap_.desc = desc;
    // Forced on as in create_session(), so a changed description cannot drop the flag.
    snap_.desc.flags |= kDescMigrateHost;
    dirty_ = true;
    refresh_view();
    flush();
    return Result::Ok;
  }

  // Says goodbye, waits for it and resets the session. Discovery state (heard_, query_fd_) is
  // kept, so the list of sessions survives.
  void close_session() override {
    if (enet_) {
      if (role_ == Role::Host) {
        // After what is queued for them: the last changes reach them first.
        for (auto& [peer, st] : peers_)
          if (st.joined) enet_library()->enet_peer_disconnect_later(peer, kByeHostGone);
      } else if (host_peer_) {
        enet_library()->enet_peer_disconnect_later(host_peer_, kByeLeaving);
      }
      enet_library()->enet_host_flush(enet_);
      // Wait a moment for the goodbyes to be acknowledged, so the others
      // learn of it at once rather than by a timeout.
      const int64_t deadline = now_ms() + kCloseWait;
      ENetEvent ev;
      while (now_ms() < deadline && connected_peers() > 0) {
        // Events are not passed to handle() here, since that could start a migration in the middle
        // of closing. Received packets still have to be freed.
        if (enet_library()->enet_host_service(enet_, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
          enet_library()->enet_packet_destroy(ev.packet);
      }
      // This frees the peers as well, so the pointers in peers_, host_peer_ and joining_ must be
      // cleared along with it.
      enet_library()->enet_host_destroy(enet_);
      enet_ = nullptr;
    }
    close_fd(responder_fd_);
    peers_.clear();
    host_peer_ = nullptr;
    joining_ = Joining{};
    role_ = Role::None;
    snap_ = Snapshot{};
    own_.clear();
    view_players_.clear();
    view_desc_ = Desc{};
    view_valid_ = false;
    awaiting_.clear();
    candidates_.clear();
    queue_.clear();
    queue_bytes_ = 0;
    queue_players_ = 0;
    me_ = 0;
  }

  bool is_host() const override { return role_ == Role::Host; }

  Result create_player(const std::string& name, uint32_t data, uint32_t& id) override {
    poll();
    if (role_ != Role::Host && role_ != Role::Guest) return Result::Failed;
    // The limits are judged by this member's view, which can lag behind the host's. A guest adds
    // the player at once all the same; if the host has no room it answers PlayerRefused, and
    // on_host_message() takes the player out again.
    if (snap_.desc.max_players != 0 && view_players_.size() >= snap_.desc.max_players) return Result::Failed;
    if (view_players_.size() >= kMaxPlayers || local_players().size() >= kMaxPlayersPerMember) return Result::Failed;
    if (next_seq_ > 0xFFFF) return Result::Failed;
    // The upper 16 bits hold the member, the lower 16 a running number: the first player of member
    // 2 gets (2 << 16) | 1 = 131073. Numbers are not reused within a session, hence the check
    // against 0xFFFF above.
    PlayerRec p{(me_ << 16) | next_seq_++, data, name.substr(0, kMaxName)};
    id = p.id;
    local_players().push_back(p);
    if (role_ == Role::Guest) send_reliable(host_peer_, encode_player(MsgType::PlayerAdd, p));
    dirty_ = true;
    refresh_view();
    flush();
    return Result::Ok;
  }

  // Covers this member's own players, and works during a migration too: own_ then holds the
  // change, and a join request sent afterwards carries it. set_player_name() and set_player_data()
  // take the same path: change own_, tell the host if a guest, rebuild the view, flush.
  Result destroy_player(uint32_t id) override {
    auto& v = local_players();
    auto it = find_player(v, id);
    if (member_of(id) != me_ || it == v.end() || role_ == Role::None) return Result::Failed;
    v.erase(it);
    if (role_ == Role::Guest) send_reliable(host_peer_, encode_player(MsgType::PlayerDel, PlayerRec{id, 0, {}}));
    dirty_ = true;
    refresh_view();
    flush();
    return Result::Ok;
  }

  Result set_player_name(uint32_t id, const std::string& name) override {
    auto& v = local_players();
    auto it = find_player(v, id);
    if (member_of(id) != me_ || it == v.end() || role_ == Role::None) return Result::Failed;
    it->name = name.substr(0, kMaxName);
    if (role_ == Role::Guest) send_reliable(host_peer_, encode_player(MsgType::PlayerName, *it));
    dirty_ = true;
    refresh_view();
    flush();
    return Result::Ok;
  }

  Result set_player_data(uint32_t id, uint32_t data) override {
    auto& v = local_players();
    auto it = find_player(v, id);
    if (member_of(id) != me_ || it == v.end() || role_ == Role::None) return Result::Failed;
    it->data = data;
    if (role_ == Role::Guest) send_reliable(host_peer_, encode_player(MsgType::PlayerData, *it));
    dirty_ = true;
    refresh_view();
    flush();
    return Result::Ok;
  }

  // Searches the whole view, so players of other members are found too. It does not poll and
  // answers from the last refresh.
  Result get_player_data(uint32_t id, uint32_t& data) override {
    auto it = find_player(view_players_, id);
    if (it == view_players_.end()) return Result::Failed;
    data = it->data;
    return Result::Ok;
  }

  Result enum_players(std::vector<PlayerInfo>& out) override {
    poll();
    out.clear();
    if (!in_session()) return Result::Failed;
    for (const PlayerRec& p : view_players_) out.push_back(PlayerInfo{p.id, p.name, {}});
    return Result::Ok;
  }

  Result send(uint32_t from, uint32_t to, std::span<const uint8_t> data) override {
    if (data.size() > kMaxPayload || role_ == Role::None) return Result::Failed;
    auto& mine = local_players();
    if (member_of(from) != me_ || find_player(mine, from) == mine.end()) return Result::Failed;
    SendMsg m{from, to, std::vector<uint8_t>(data.begin(), data.end())};
    if (role_ == Role::Host) {
      relay(m, me_);
    } else if (role_ == Role::Guest) {
      // A message between two players of one guest has to stay here: sent through the host it
      // would come back and be dropped by on_host_message(), which rejects senders belonging to
      // this member. A message to everyone (to is 0) reaches the players of the other members, not
      // the sender's fellow players.
      if (to != 0 && member_of(to) == me_) {
        deliver_local(m);
      } else if (host_peer_) {
        send_unreliable(host_peer_, encode_send(m));
      }
    }
    // While a new host is being found, messages are lost (they are unguaranteed).
    if (enet_) enet_library()->enet_host_flush(enet_);
    return Result::Ok;
  }

  // Gives the oldest message for `to`. System messages (from is 0) go to whichever player asks
  // first and are then gone.
  Result receive(uint32_t to, uint32_t& from, std::span<uint8_t> buffer, size_t& size) override {
    poll();
    auto& mine = local_players();
    for (auto it = queue_.begin(); it != queue_.end();) {
      // Comparing with `to` first keeps messages for the asking player readable even after
      // session_lost() has emptied own_.
      if (it->from != 0 && it->to != to && find_player(mine, it->to) == mine.end()) {
        // For a player that is gone.
        drop_queued(it);
        continue;
      }
      if (it->from == 0 || it->to == to) {
        if (it->data.size() > buffer.size()) {
          // The message stays queued and size tells the room it needs, so the caller can come back
          // with a larger buffer.
          size = it->data.size();
          return Result::BufferTooSmall;
        }
        std::memcpy(buffer.data(), it->data.data(), it->data.size());
        size = it->data.size();
        from = it->from;
        drop_queued(it);
        return Result::Ok;
      }
      ++it;
    }
    return Result::NoMessage;
  }

  // Events come first because they can change the role that the timers and the migration step go
  // by. flush() comes last, so the host's changes from this pass leave in one snapshot.
  void poll() override {
    service(0);
    read_answers();
    serve_queries();
    if (role_ == Role::Host) host_timers();
    if (role_ == Role::Migrating) migration_step();
    drop_unjoined();
    flush();
  }

 private:
  // None also covers the time of a first join. In Migrating the host is gone and no new one is
  // found yet: the description and players can still be read, while sends succeed without going
  // anywhere.
  enum class Role { None, Host, Guest, Migrating };
  struct Joining {
    enum State { Idle, Connecting, Sent, Welcomed, Refused, Failed } state = Idle;
    // The outgoing connection until it is accepted; a welcome moves it to host_peer_. It can
    // outlast a Retry refusal.
    ENetPeer* peer = nullptr;
    bool rejoin = false;
    RefuseReason reason{};
  };

  bool in_session() const { return role_ != Role::None; }

  static std::vector<PlayerRec>::iterator find_player(std::vector<PlayerRec>& v, uint32_t id) {
    return std::find_if(v.begin(), v.end(), [id](const PlayerRec& p) { return p.id == id; });
  }

  // The players this member owns (the host merges them into the session).
  std::vector<PlayerRec>& local_players() { return own_; }

  static void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  // Peers whose goodbye is not yet acknowledged still count, which is what close_session() waits
  // on.
  size_t connected_peers() const {
    if (!enet_) return 0;
    size_t n = 0;
    for (size_t i = 0; i < enet_->peerCount; ++i) {
      const ENetPeer& p = enet_->peers[i];
      if (p.state != ENET_PEER_STATE_DISCONNECTED && p.state != ENET_PEER_STATE_ZOMBIE) ++n;
    }
    return n;
  }

  bool open_transport() {
    if (!enet_library()) return false;
    // ENet is initialised once per process and the outcome remembered, so a failure also fails
    // later attempts.
    static const bool started = enet_library()->enet_initialize() == 0;
    if (!started) return false;
    ENetAddress a;
    a.host = cfg_.bind_ipv4;
    a.port = cfg_.session_port;
    enet_ = enet_library()->enet_host_create(&a, kPeers, 2, 0, 0);
    // If the configured port cannot be had, port 0 lets the system choose one; discovery answers
    // name the port in use, so others still find the session.
    if (!enet_ && cfg_.session_port != 0) {
      a.port = 0;
      enet_ = enet_library()->enet_host_create(&a, kPeers, 2, 0, 0);
    }
    if (!enet_) return false;
    // At most 2 MiB for one packet and 4 MiB of undelivered data for one peer, which bounds the
    // memory a connection can take.
    enet_->maximumPacketSize = 2 * 1024 * 1024;
    enet_->maximumWaitingData = 4 * 1024 * 1024;
    return true;
  }

  void open_responder() {
    close_fd(responder_fd_);
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    // Failure is tolerated here and below: the session runs on, but responder_fd_ stays -1 and
    // serve_queries() answers nothing.
    if (fd < 0) return;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(cfg_.discovery_port);
    // Bound to all addresses rather than bind_ipv4, since a socket bound to a single address would
    // miss the broadcasts.
    a.sin_addr.s_addr = INADDR_ANY;
    if (!set_nonblocking(fd) || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      return;
    }
    responder_fd_ = fd;
  }

  // Discovery: send a question now and then, read the answers.
  void ask(const Guid& app) {
    if (query_fd_ < 0) {
      const int fd = socket(AF_INET, SOCK_DGRAM, 0);
      if (fd < 0) return;
      const int one = 1;
      // Without this option, sendto() to a broadcast address is denied.
      setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = cfg_.bind_ipv4;
      if (!set_nonblocking(fd) || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return;
      }
      query_fd_ = fd;
      last_query_ = 0;
    }
    const int64_t t = now_ms();
    // Callers may list sessions in a tight loop, but questions go out at most every
    // kQueryInterval. A new socket sets last_query_ to 0, so its first question leaves at once.
    if (last_query_ != 0 && t - last_query_ < kQueryInterval) return;
    last_query_ = t;
    // An answer may arrive after the next question has gone out. With one older nonce kept, it
    // counts until two more questions are sent, so for at least 1000 ms while the socket stays
    // open.
    previous_nonce_ = nonce_;
    nonce_ = random_u32();
    query_app_ = app;
    const std::vector<uint8_t> q = encode_query(Query{app, nonce_});
    auto send_to = [&](uint32_t ipv4, uint16_t port) {
      sockaddr_in d{};
      d.sin_family = AF_INET;
      d.sin_port = htons(port);
      d.sin_addr.s_addr = ipv4;
      (void)sendto(query_fd_, q.data(), q.size(), 0, reinterpret_cast<sockaddr*>(&d), sizeof d);
    };
    const std::vector<uint32_t> bc = cfg_.broadcast_from_interfaces ? interface_broadcasts() : cfg_.broadcast;
    for (uint32_t b : bc) send_to(b, cfg_.discovery_port);
    for (const NetConfig::HostEntry& h : cfg_.hosts) send_to(h.ipv4, h.port ? h.port : cfg_.discovery_port);
  }

  void read_answers() {
    if (query_fd_ < 0) return;
    // One byte more than the limit, so an overlong datagram shows as longer than kMaxDatagram
    // instead of seeming to fit.
    uint8_t buf[kMaxDatagram + 1];
    for (int i = 0; i < kDatagramsPerPoll; ++i) {
      sockaddr_in src{};
      socklen_t len = sizeof src;
      const ssize_t n = recvfrom(query_fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&src), &len);
      if (n < 0) break;
      const auto a = decode_answer(std::span<const uint8_t>(buf, size_t(n)));
      if (!a || a->app != query_app_ || (a->nonce != nonce_ && a->nonce != previous_nonce_)) continue;
      // With 256 sessions known, new ones are ignored while the known ones are still refreshed;
      // room comes back as enum_sessions() drops old entries.
      if (heard_.size() >= 256 && !heard_.count(a->instance)) continue;
      // A later answer replaces the earlier one, so after a migration the entry leads to the new
      // host.
      heard_[a->instance] = Heard{*a, src.sin_addr.s_addr, now_ms()};
    }
  }

  void serve_queries() {
    if (responder_fd_ < 0) return;
    uint8_t buf[kMaxDatagram + 1];
    for (int i = 0; i < kDatagramsPerPoll; ++i) {
      sockaddr_in src{};
      socklen_t len = sizeof src;
      const ssize_t n = recvfrom(responder_fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&src), &len);
      if (n < 0) break;
      if (role_ != Role::Host) continue;
      const auto q = decode_query(std::span<const uint8_t>(buf, size_t(n)));
      if (!q || q->app != app_) continue;
      const int64_t t = now_ms();
      // A window of one second: question 65 within it is read but not answered, and the first
      // question after the window starts the count again.
      if (t - answer_window_ >= 1000) {
        answer_window_ = t;
        answers_ = 0;
      }
      if (++answers_ > kAnswersPerSecond) continue;
      Answer a;
      a.nonce = q->nonce;
      a.app = app_;
      a.instance = snap_.instance;
      a.session_port = enet_ ? enet_->address.port : 0;
      a.players = uint32_t(view_players_.size());
      a.desc = snap_.desc;
      const std::vector<uint8_t> out = encode_answer(a);
      (void)sendto(responder_fd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&src), len);
    }
  }

  void send_reliable(ENetPeer* peer, const std::vector<uint8_t>& b) {
    if (!peer) return;
    ENetPacket* p = enet_library()->enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE);
    // ENet owns the packet once enet_peer_send() accepts it; after a failure it must be freed
    // here.
    if (p && enet_library()->enet_peer_send(peer, 0, p) != 0) enet_library()->enet_packet_destroy(p);
  }
  void send_unreliable(ENetPeer* peer, const std::vector<uint8_t>& b) {
    if (!peer) return;
    // Channel 1 is kept apart from the reliable channel 0 because ENet keeps order within a
    // channel: player messages would otherwise wait for a lost snapshot to be sent again.
    ENetPacket* p = enet_library()->enet_packet_create(b.data(), b.size(), 0);
    if (p && enet_library()->enet_peer_send(peer, 1, p) != 0) enet_library()->enet_packet_destroy(p);
  }

  void refuse(ENetPeer* peer, RefuseReason r) {
    send_reliable(peer, encode_refused(r));
    // "Retry" keeps the connection: the member asks again over it, since
    // connecting again at once from the same port is easily lost.
    if (r != RefuseReason::Retry) enet_library()->enet_peer_disconnect_later(peer, kByeRefused);
  }

  // Only starts the connection; handle() sends the join request once it is up. Failure to start
  // shows as state Failed, which both join_session() and migration_step() check.
  void start_joining(uint32_t ipv4, uint16_t port, bool rejoin) {
    ENetAddress a;
    a.host = ipv4;
    a.port = port;
    joining_ = Joining{};
    joining_.rejoin = rejoin;
    joining_.peer = enet_ ? enet_library()->enet_host_connect(enet_, &a, 2, 0) : nullptr;
    joining_.state = joining_.peer ? Joining::Connecting : Joining::Failed;
    if (joining_.peer) {
      enet_library()->enet_peer_timeout(joining_.peer, 32, 3000, 12000);
      // on_receive() ignores peers without an entry here, so the welcome would be lost without it.
      peers_[joining_.peer] = PeerState{0, false, now_ms(), Bucket{}};
    }
  }

  void service(uint32_t timeout) {
    if (!enet_) return;
    ENetEvent ev;
    // Only the first call waits, the others drain what is ready. enet_ is tested each time because
    // an event can lead to session_lost(), which destroys the transport while this loop is
    // running.
    for (int i = 0; i < kEventsPerPoll && enet_; ++i) {
      if (enet_library()->enet_host_service(enet_, &ev, i == 0 ? timeout : 0) <= 0) break;
      handle(ev);
    }
  }

  void handle(ENetEvent& ev) {
    ENetPeer* peer = ev.peer;
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        // The outgoing connection is up: a first join asks with member 0 and no players, a rejoin
        // names its old id and brings own_. Any other connection came from outside and has to send
        // its join request.
        if (peer == joining_.peer) {
          JoinMsg j{app_, snap_.instance, joining_.rejoin ? me_ : 0u, {}};
          if (joining_.rejoin) j.players = own_;
          send_reliable(peer, encode_join(j));
          joining_.state = Joining::Sent;
        } else {
          enet_library()->enet_peer_timeout(peer, 32, 3000, 12000);
          peers_[peer] = PeerState{0, false, now_ms(), Bucket{}};
        }
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        on_disconnect(peer, ev.data);
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        std::vector<uint8_t> bytes(ev.packet->data, ev.packet->data + ev.packet->dataLength);
        enet_library()->enet_packet_destroy(ev.packet);
        on_receive(peer, bytes);
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }

  void on_disconnect(ENetPeer* peer, uint32_t data) {
    const auto st = peers_.find(peer);
    PeerState s = st == peers_.end() ? PeerState{} : st->second;
    // Erased before the reactions below, so none of them can send to the dead connection; s keeps
    // the member id for remove_member().
    if (st != peers_.end()) peers_.erase(st);
    if (peer == joining_.peer) {
      if (data == kByeRetry) {
        // The goodbye can overtake the answer when datagrams are lost.
        joining_.state = Joining::Refused;
        joining_.reason = RefuseReason::Retry;
      } else if (joining_.state != Joining::Refused && joining_.state != Joining::Welcomed) {
        // A refusal already received stays, so that migration_step() still sees its reason.
        joining_.state = Joining::Failed;
      }
      joining_.peer = nullptr;
      return;
    }
    if (peer == host_peer_) {
      host_peer_ = nullptr;
      if (data == kByeRefused) {
        session_lost();
      } else {
        start_migration();
      }
      return;
    }
    if (role_ == Role::Host && s.joined) remove_member(s.member);
  }

  void on_receive(ENetPeer* peer, const std::vector<uint8_t>& bytes) {
    auto st = peers_.find(peer);
    if (st == peers_.end()) return;
    // The host relays for everyone, so its rate is higher.
    const bool from_host = peer == host_peer_ || peer == joining_.peer;
    // Charged before decoding, so excess messages cost no parsing. The connection being joined
    // gets the host's rate too.
    if (!st->second.bucket.take(bytes.size(), from_host ? 8000 : 2000, from_host ? 16e6 : 4e6)) return;
    const std::optional<SessionMsg> m = decode_session(bytes);
    if (!m) return;
    if (peer == joining_.peer) return on_joining_reply(*m);
    if (peer == host_peer_) return on_host_message(*m);
    if (role_ != Role::Host) {
      // Someone who takes this member for the new host before it knows.
      if (m->type == MsgType::Join) {
        // Renewed with each request, so drop_unjoined() spares a member that keeps asking every
        // kRetryDelay.
        st->second.since = now_ms();
        refuse(peer, RefuseReason::Retry);
      }
      return;
    }
    if (!st->second.joined) {
      if (m->type == MsgType::Join) on_join(peer, st->second, m->join);
      return;
    }
    on_member_request(st->second.member, *m);
  }

  void on_joining_reply(const SessionMsg& m) {
    if (m.type == MsgType::Refused) {
      joining_.state = Joining::Refused;
      joining_.reason = m.reason;
      return;
    }
    if (m.type != MsgType::Welcome || m.welcome.snapshot.instance != snap_.instance) return;
    // Player ids contain the member id, so a rejoin under another id would orphan this member's
    // players. Such a welcome is ignored and the attempt runs into its deadline.
    if (joining_.rejoin && m.welcome.member != me_) return;
    const bool first = !joining_.rejoin;
    me_ = m.welcome.member;
    snap_ = m.welcome.snapshot;
    host_peer_ = joining_.peer;
    joining_.state = Joining::Welcomed;
    joining_.peer = nullptr;
    role_ = Role::Guest;
    candidates_.clear();
    // On a rejoin own_, next_seq_ and the old view stay: players keep their ids, and
    // refresh_view() tells them what changed with the new host.
    if (first) {
      own_.clear();
      next_seq_ = 1;
      view_valid_ = false;
    }
    refresh_view();
  }

  void on_host_message(const SessionMsg& m) {
    switch (m.type) {
      case MsgType::Snapshot:
        if (m.snapshot.instance != snap_.instance) return;
        snap_ = m.snapshot;
        refresh_view();
        break;
      case MsgType::Send: {
        // Only from players of the session, and not claiming to be ours.
        if (find_player(view_players_, m.send.from) == view_players_.end() || member_of(m.send.from) == me_) return;
        deliver_local(m.send);
        break;
      }
      case MsgType::PlayerRefused: {
        auto it = find_player(own_, m.player.id);
        // The player was visible here from its creation on; the refresh now reports it as
        // destroyed.
        if (it != own_.end()) own_.erase(it);
        refresh_view();
        break;
      }
      default:
        break;
    }
  }

  // Admits a connection as a member. A newcomer gets the next free id; a rejoining member keeps
  // its id, and the list of players it brings replaces what the snapshot had for it.
  void on_join(ENetPeer* peer, PeerState& st, const JoinMsg& j) {
    if (j.app != app_ || j.instance != snap_.instance) return refuse(peer, RefuseReason::WrongSession);
    uint32_t member = 0;
    if (j.rejoin_member != 0) {
      member = j.rejoin_member;
      // Members in awaiting_ are those a new host expects back, so they skip the checks for an
      // unannounced return.
      if (!awaiting_.count(member)) {
        // A member that tries again over a new connection (its first one
        // seemed lost to it) replaces its old one.
        ENetPeer* old = peer_of(member);
        if (old == peer || member == me_ || member > 0xFFFF) return refuse(peer, RefuseReason::WrongSession);
        if (old) {
          // A reset produces no disconnect event, so the entry is erased by hand. Erasing it
          // leaves st valid, as that refers to another entry of the map.
          enet_library()->enet_peer_reset(old);
          peers_.erase(old);
        } else if (std::none_of(snap_.members.begin(), snap_.members.end(),
                                [member](const MemberRec& m) { return m.id == member; })) {
          // A member the old host told the others of too late: it joins
          // with the id it has.
          if (snap_.members.size() >= kMaxMembers) return refuse(peer, RefuseReason::Full);
          snap_.members.push_back(MemberRec{member, peer->address.host, peer->address.port});
          // Keeps later ids clear of this one: member 7 arriving while next_member is 5 raises it
          // to 8.
          snap_.next_member = std::max(snap_.next_member, member + 1);
        }
        // A deadline that is already due: if the players are refused below, the next host_timers()
        // removes the member; if they are accepted, the entry is erased.
        awaiting_[member] = now_ms();
      }
      std::vector<PlayerRec> players;
      for (const PlayerRec& p : j.players) {
        // An id must carry this member's number, have a lower half other than 0 and occur once.
        // The whole list is checked before snap_.players is changed.
        if (member_of(p.id) != member || (p.id & 0xFFFF) == 0 || find_player(players, p.id) != players.end())
          return refuse(peer, RefuseReason::WrongSession);
        players.push_back(p);
      }
      awaiting_.erase(member);
      std::erase_if(snap_.players, [member](const PlayerRec& p) { return member_of(p.id) == member; });
      for (const PlayerRec& p : players)
        if (snap_.players.size() < kMaxPlayers) snap_.players.push_back(p);
      for (MemberRec& m : snap_.members)
        if (m.id == member) {
          // Members use these addresses to reach the next host, so they follow the newest
          // connection.
          m.ipv4 = peer->address.host;
          m.port = peer->address.port;
        }
    } else {
      // Member ids end at 0xFFFF because a player id has 16 bits for them. A session whose player
      // places are all taken admits no new member either.
      if (snap_.members.size() >= kMaxMembers || snap_.next_member > 0xFFFF ||
          (snap_.desc.max_players != 0 && view_players_.size() >= snap_.desc.max_players))
        return refuse(peer, RefuseReason::Full);
      member = snap_.next_member++;
      snap_.members.push_back(MemberRec{member, peer->address.host, peer->address.port});
    }
    st.joined = true;
    st.member = member;
    // The welcome carries the whole snapshot, so the host's own players have to be up to date in
    // it first.
    merge_own_into_snapshot();
    send_reliable(peer, encode_welcome(WelcomeMsg{member, snap_}));
    dirty_ = true;
    refresh_view();
  }

  void on_member_request(uint32_t member, const SessionMsg& m) {
    const uint32_t id = m.player.id;
    // A request counts only for a player of the member behind the connection. The changes below
    // also rely on this, as they use the result of find_player() without testing it again.
    const auto owned = [&] { return member_of(id) == member && find_player(snap_.players, id) != snap_.players.end(); };
    switch (m.type) {
      case MsgType::PlayerAdd: {
        size_t of_member = 0;
        for (const PlayerRec& p : snap_.players) of_member += member_of(p.id) == member;
        const bool ok = member_of(id) == member && (id & 0xFFFF) != 0 &&
                        find_player(snap_.players, id) == snap_.players.end() &&
                        of_member < kMaxPlayersPerMember && snap_.players.size() < kMaxPlayers &&
                        (snap_.desc.max_players == 0 || snap_.players.size() < snap_.desc.max_players);
        if (!ok) {
          // The member already shows the player as its own, so it has to be told to take it back.
          if (ENetPeer* p = peer_of(member)) send_reliable(p, encode_player(MsgType::PlayerRefused, m.player));
          return;
        }
        snap_.players.push_back(m.player);
        break;
      }
      case MsgType::PlayerDel:
        if (!owned()) return;
        snap_.players.erase(find_player(snap_.players, id));
        break;
      case MsgType::PlayerName:
        if (!owned()) return;
        find_player(snap_.players, id)->name = m.player.name;
        break;
      case MsgType::PlayerData:
        if (!owned()) return;
        find_player(snap_.players, id)->data = m.player.data;
        break;
      case MsgType::Send:
        if (member_of(m.send.from) != member || find_player(snap_.players, m.send.from) == snap_.players.end()) return;
        relay(m.send, member);
        return;
      default:
        return;
    }
    dirty_ = true;
    refresh_view();
  }

  ENetPeer* peer_of(uint32_t member) {
    for (auto& [peer, st] : peers_)
      if (st.joined && st.member == member) return peer;
    return nullptr;
  }

  // The host passes a message on to the members it is for.
  void relay(const SendMsg& m, uint32_t origin) {
    // For everyone: the host's own players get it unless it came from the host, and each other
    // joined member gets one copy, which its deliver_local() spreads over its players.
    if (m.to == 0) {
      if (origin != me_) deliver_local(m);
      const std::vector<uint8_t> b = encode_send(m);
      for (auto& [peer, st] : peers_)
        if (st.joined && st.member != origin) send_unreliable(peer, b);
      return;
    }
    // The target may have left before the sender heard of it; such a message is dropped without
    // notice.
    if (find_player(view_players_, m.to) == view_players_.end()) return;
    const uint32_t owner = member_of(m.to);
    if (owner == me_) return deliver_local(m);
    if (ENetPeer* p = peer_of(owner)) send_unreliable(p, encode_send(m));
  }

  void deliver_local(const SendMsg& m) {
    // Queues one copy for each local player addressed. Once a limit is reached the remaining
    // copies are lost, which unguaranteed messages allow.
    for (const PlayerRec& p : own_) {
      if (p.id == m.from || (m.to != 0 && m.to != p.id)) continue;
      if (queue_players_ >= kQueueMaxMessages || queue_bytes_ + m.payload.size() > kQueueMaxBytes) return;
      queue_.push_back(Queued{m.from, p.id, m.payload});
      ++queue_players_;
      queue_bytes_ += m.payload.size();
    }
  }

  void enqueue_system(uint32_t type, uint32_t player) {
    // queue_players_ leaves system messages out, so 10 entries with 7 counted hold 3 of them. At
    // the limit the oldest system message makes way for the new one.
    size_t systems = queue_.size() - queue_players_;
    if (systems >= kQueueMaxSystem) {
      for (auto it = queue_.begin(); it != queue_.end(); ++it)
        if (it->from == 0) {
          drop_queued(it);
          break;
        }
    }
    Queued q;
    q.data.resize(8);
    for (int i = 0; i < 4; ++i) {
      // Low byte first: type 5 with player 131073 (0x00020001) gives the bytes 05 00 00 00 01 00
      // 02 00.
      q.data[size_t(i)] = uint8_t(type >> (8 * i));
      q.data[size_t(4 + i)] = uint8_t(player >> (8 * i));
    }
    queue_.push_back(std::move(q));
  }

  // Leaves the iterator at the following entry, so a loop continues without advancing it. The
  // counters cover player messages alone.
  void drop_queued(std::deque<Queued>::iterator& it) {
    if (it->from != 0) {
      --queue_players_;
      queue_bytes_ -= it->data.size();
    }
    it = queue_.erase(it);
  }

  // The host's snapshot holds its own players as they are in own_.
  void merge_own_into_snapshot() {
    if (role_ != Role::Host) return;
    std::erase_if(snap_.players, [this](const PlayerRec& p) { return member_of(p.id) == me_; });
    for (const PlayerRec& p : own_) snap_.players.push_back(p);
  }

  // Builds the players as this member sees them and tells its players what
  // changed since the last time.
  void refresh_view() {
    merge_own_into_snapshot();
    std::vector<PlayerRec> v;
    // This member's players come from own_ instead, since a guest's snapshot may not show its
    // latest changes yet.
    for (const PlayerRec& p : snap_.players)
      if (member_of(p.id) != me_) v.push_back(p);
    for (const PlayerRec& p : own_) v.push_back(p);
    std::sort(v.begin(), v.end(), [](const PlayerRec& a, const PlayerRec& b) { return a.id < b.id; });
    if (view_valid_) {
      // Compares the old and new views by id, departures first. A new player is announced by its
      // creation alone, without separate messages for name and data.
      for (const PlayerRec& p : view_players_)
        if (find_player(v, p.id) == v.end()) enqueue_system(kSysDestroyPlayer, p.id);
      for (const PlayerRec& p : v) {
        auto old = find_player(view_players_, p.id);
        if (old == view_players_.end()) {
          enqueue_system(kSysCreatePlayer, p.id);
          continue;
        }
        if (old->name != p.name) enqueue_system(kSysPlayerName, p.id);
        if (old->data != p.data) enqueue_system(kSysPlayerData, p.id);
      }
      if (!(view_desc_ == snap_.desc)) enqueue_system(kSysSessionDesc, 0);
    }
    view_players_ = std::move(v);
    view_desc_ = snap_.desc;
    view_valid_ = true;
  }

  void remove_member(uint32_t member) {
    std::erase_if(snap_.members, [member](const MemberRec& m) { return m.id == member; });
    std::erase_if(snap_.players, [member](const PlayerRec& p) { return member_of(p.id) == member; });
    dirty_ = true;
    refresh_view();
  }

  void host_timers() {
    const int64_t t = now_ms();
    for (auto it = awaiting_.begin(); it != awaiting_.end();) {
      if (t < it->second) {
        ++it;
        continue;
      }
      const uint32_t m = it->first;
      it = awaiting_.erase(it);
      // The deadline has passed without a rejoin, so the member goes together with its players.
      remove_member(m);
    }
  }

  void drop_unjoined() {
    const int64_t t = now_ms();
    for (auto it = peers_.begin(); it != peers_.end();) {
      ENetPeer* p = it->first;
      // joined is set on the host's side alone, so a guest's connections to its host or a
      // candidate have to be excepted by name.
      if (!it->second.joined && p != joining_.peer && p != host_peer_ && t - it->second.since > kUnjoinedTimeout) {
        enet_library()->enet_peer_reset(p);
        it = peers_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void flush() {
    if (!enet_) return;
    // Several changes since the last flush leave as one snapshot. A guest merely clears the flag,
    // as its changes were sent as single requests.
    if (dirty_ && role_ == Role::Host) {
      merge_own_into_snapshot();
      const std::vector<uint8_t> b = encode_snapshot(snap_);
      for (auto& [peer, st] : peers_)
        if (st.joined) send_reliable(peer, b);
    }
    dirty_ = false;
    enet_library()->enet_host_flush(enet_);
  }

  void session_lost() {
    // close_session() empties the queue, but what has been received should stay readable. The
    // counters return with it before enqueue_system(), which calculates with queue_players_.
    std::deque<Queued> keep = std::move(queue_);
    const size_t players = queue_players_, bytes = queue_bytes_;
    close_session();
    queue_ = std::move(keep);
    queue_players_ = players;
    queue_bytes_ = bytes;
    enqueue_system(kSysSessionLost, 0);
  }

  // ---- host migration ----

  void start_migration() {
    role_ = Role::Migrating;
    candidates_.clear();
    for (const MemberRec& m : snap_.members)
      if (m.id != snap_.host_member) candidates_.push_back(m);
    // Sorting gives members with the same snapshot the same order. With members 1 (host), 2, 3 and
    // 4 the list is 2, 3, 4: member 2 finds itself first and takes over at once, while 3 and 4 ask
    // member 2, and turn to 3 if that fails.
    std::sort(candidates_.begin(), candidates_.end(), [](const MemberRec& a, const MemberRec& b) { return a.id < b.id; });
    candidate_ = 0;
    next_candidate();
  }

  void next_candidate() {
    while (candidate_ < candidates_.size()) {
      const MemberRec& c = candidates_[candidate_];
      if (c.id == me_) return become_host();
      if (c.ipv4 != 0 && c.port != 0) {
        candidate_started_ = now_ms();
        candidate_deadline_ = candidate_started_ + kCandidateTimeout;
        start_joining(c.ipv4, c.port, true);
        return;
      }
      ++candidate_;
    }
    // The search normally ends at this member itself at the latest; running out of candidates
    // means the snapshot did not hold it.
    session_lost();
  }

  void migration_step() {
    const int64_t t = now_ms();
    if (joining_.state == Joining::Refused && joining_.reason == RefuseReason::Retry &&
        t < candidate_started_ + kRetryWindow) {
      // A candidate tried from time 0 had until 10000; its first Retry moves that to 20000, which
      // also holds while the next request awaits its answer.
      candidate_deadline_ = std::max(candidate_deadline_, candidate_started_ + kRetryWindow);
      // The candidate does not know yet that the host is gone: ask again,
      // over the same connection while it stands.
      if (retry_at_ == 0) retry_at_ = t + kRetryDelay;
      // With retry_at_ at 0 no request is planned. A refusal seen at 1000 plans one for 1300, sent
      // by the first poll from then on.
      if (t >= retry_at_) {
        retry_at_ = 0;
        if (joining_.peer) {
          send_reliable(joining_.peer, encode_join(JoinMsg{app_, snap_.instance, me_, own_}));
          joining_.state = Joining::Sent;
        } else {
          const MemberRec& c = candidates_[candidate_];
          // candidate_started_ is left alone, so a new connection does not lengthen the window for
          // this candidate.
          start_joining(c.ipv4, c.port, true);
        }
      }
      return;
    }
    const bool failed = joining_.state == Joining::Refused || joining_.state == Joining::Failed ||
                        joining_.state == Joining::Idle || t >= candidate_deadline_;
    if (!failed) return;
    if (joining_.peer) {
      // No event follows a reset, so the entry in peers_ has to be removed here.
      enet_library()->enet_peer_reset(joining_.peer);
      peers_.erase(joining_.peer);
      joining_.peer = nullptr;
    }
    retry_at_ = 0;
    ++candidate_;
    next_candidate();
  }

  void become_host() {
    joining_ = Joining{};
    const uint32_t old = snap_.host_member;
    // The old host and its players go at once. The other members stay, even candidates that did
    // not answer, until they rejoin or their time in awaiting_ runs out.
    std::erase_if(snap_.members, [old](const MemberRec& m) { return m.id == old; });
    std::erase_if(snap_.players, [old](const PlayerRec& p) { return member_of(p.id) == old; });
    snap_.host_member = me_;
    // Must precede refresh_view(), because merge_own_into_snapshot() does nothing for other roles.
    role_ = Role::Host;
    awaiting_.clear();
    const int64_t deadline = now_ms() + kRejoinWait;
    for (const MemberRec& m : snap_.members)
      if (m.id != me_) awaiting_[m.id] = deadline;
    candidates_.clear();
    open_responder();
    enqueue_system(kSysHost, 0);
    dirty_ = true;
    // view_valid_ is still true, so the old host's players are reported as destroyed.
    refresh_view();
  }

  NetConfig cfg_;
  bool conn_init_ = false;
  // discovery
  int query_fd_ = -1;
  int responder_fd_ = -1;
  uint32_t nonce_ = 0, previous_nonce_ = 0;
  Guid query_app_{};
  int64_t last_query_ = 0;
  std::map<Guid, Heard> heard_;
  int64_t answer_window_ = 0;
  int answers_ = 0;
  // session
  Role role_ = Role::None;
  ENetHost* enet_ = nullptr;
  Guid app_{};
  // On the host this is the session itself, on a guest the latest copy received.
  Snapshot snap_;
  uint32_t me_ = 0;
  uint32_t next_seq_ = 1;
  ENetPeer* host_peer_ = nullptr;
  std::map<ENetPeer*, PeerState> peers_;
  std::vector<PlayerRec> own_;
  // The players as last announced, sorted by id; refresh_view() compares against them.
  std::vector<PlayerRec> view_players_;
  Desc view_desc_;
  bool view_valid_ = false;
  bool dirty_ = false;
  std::map<uint32_t, int64_t> awaiting_;  // member -> rejoin deadline (new host)
  Joining joining_;
  std::vector<MemberRec> candidates_;
  size_t candidate_ = 0;
  int64_t candidate_started_ = 0;
  int64_t candidate_deadline_ = 0;
  int64_t retry_at_ = 0;
  // received messages
  std::deque<Queued> queue_;
  size_t queue_players_ = 0;
  size_t queue_bytes_ = 0;
};

std::vector<std::string> words(const std::string& s) {
  std::string t = s;
  // Commas count as spaces and runs of them are skipped: "a, b,,c" gives a, b and c.
  std::replace(t.begin(), t.end(), ',', ' ');
  std::istringstream in(t);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::optional<uint32_t> ipv4_of(const std::string& host) {
  in_addr a{};
  // A numeric address needs no lookup. A name goes to the resolver, which can block, and its first
  // IPv4 result is taken; both ways give network byte order.
  if (inet_pton(AF_INET, host.c_str(), &a) == 1) return a.s_addr;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return std::nullopt;
  const uint32_t v = reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(res);
  return v;
}

std::optional<uint16_t> port_of(const std::string& s) {
  // At most five digits and nothing else, so stoul() cannot throw: "+80" fails here, while "0" and
  // "65536" fail the range check below.
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const unsigned long v = std::stoul(s);
  if (v == 0 || v > 65535) return std::nullopt;
  return uint16_t(v);
}

void (*g_wait_hook)(void*) = nullptr;
void* g_wait_context = nullptr;

}  // namespace

void set_blocking_wait_hook(void (*hook)(void*), void* context) {
  // The context is stored as given, so it has to stay valid as long as the hook is set.
  g_wait_hook = hook;
  g_wait_context = context;
}

void run_blocking_wait_hook() {
  if (g_wait_hook) g_wait_hook(g_wait_context);
}

NetConfig net_config_from_settings() {
  // A setting that is absent or cannot be read leaves the default in place.
  NetConfig c;
  const Settings s = Settings::load(settings_path());
  const char* section = "network";
  if (auto v = s.get(section, "DiscoveryPort"))
    if (auto p = port_of(*v)) c.discovery_port = *p;
  if (auto v = s.get(section, "SessionPort"))
    if (auto p = port_of(*v)) c.session_port = *p;
  if (auto v = s.get(section, "Address"))
    if (auto a = ipv4_of(*v)) c.bind_ipv4 = *a;
  if (auto v = s.get(section, "Broadcast")) {
    // The key alone switches the interface search off, even if none of its words gives an address.
    c.broadcast_from_interfaces = false;
    for (const std::string& w : words(*v))
      if (auto a = ipv4_of(w)) c.broadcast.push_back(*a);
  }
  if (auto v = s.get(section, "Hosts")) {
    for (const std::string& w : words(*v)) {
      std::string host = w;
      uint16_t port = 0;
      // "alpha:2300" gives host alpha and port 2300; "alpha" keeps port 0, which ask() replaces
      // with the discovery port; "alpha:x" is skipped entirely.
      const size_t colon = w.rfind(':');
      if (colon != std::string::npos) {
        auto p = port_of(w.substr(colon + 1));
        if (!p) continue;
        port = *p;
        host = w.substr(0, colon);
      }
      if (auto a = ipv4_of(host)) c.hosts.push_back(NetConfig::HostEntry{*a, port});
    }
  }
  return c;
}

std::unique_ptr<SessionService> make_udp_session_service(const NetConfig& config) {
  // The service copies the configuration, so later changes to the caller's have no effect on it.
  return std::make_unique<UdpSessionService>(config);
}

}  // namespace zk::platform::net
