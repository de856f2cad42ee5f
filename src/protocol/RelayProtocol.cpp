/*
 * Turns relay messages into byte packets and back. A packet is one type byte followed by that
 * type's fields, little-endian and without field tags, so Encode and Decode must handle the same
 * fields in the same order. Encode appends through a Writer; Decode pulls through a Reader, which
 * remembers the first failure, and judges the whole packet once at the end. CheckViewState walks a
 * view state by the same rules without building its values.
 */
#include "protocol/RelayProtocol.h"

#include <cmath>
#include <cstring>
#include <ctime>

namespace g22::protocol {
namespace {

// Appends fields to a growing buffer, low byte first whatever the machine's own byte order: U16 of
// 0x1234 gives 34 12. The signed and float writers go through the unsigned ones, so the byte order
// is decided in U16 and U32 alone.
class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void F32(float f) {
    uint32_t v;
    // Copies the bit pattern; a cast would convert the number, and reading it through another
    // pointer type is undefined behaviour.
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void Bool(bool b) { U8(b ? 1 : 0); }
  void Str(const std::string& s) {
    // The length prefix has 16 bits, so a longer string is cut to 65535 bytes to keep the prefix
    // equal to the bytes that follow.
    size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
    U16(static_cast<uint16_t>(n));
    out_.insert(out_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
  }
  void V3(const Vec3f& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }
  void Q(const Quatf& q) {
    F32(q.x);
    F32(q.y);
    F32(q.z);
    F32(q.w);
  }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

// Reads fields from a buffer it does not own, which must outlive it. Failure is sticky: once `ok`
// is false, U8 returns 0 without advancing, so callers can read a whole message straight through
// and test Done() once. Values read after a failure mean nothing.
class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool ok = true;
  // Leftover bytes count as an error too, so a packet must have exactly the length its fields call
  // for.
  bool Done() const { return ok && pos_ == n_; }
  uint8_t U8() {
    if (!ok || pos_ + 1 > n_) return Fail();
    return d_[pos_++];
  }
  uint16_t U16() {
    // The two reads stand in separate statements because the operands of | may be evaluated in
    // either order, which could swap the bytes.
    uint16_t a = U8();
    uint16_t b = U8();
    return static_cast<uint16_t>(a | (b << 8));
  }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(U8()) << (8 * i);
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  float F32() {
    uint32_t v = U32();
    float f;
    std::memcpy(&f, &v, 4);
    // NaN and infinities fail the packet here, so no float in a decoded message needs that check
    // again.
    if (!std::isfinite(f)) Fail();
    return f;
  }
  bool Bool() {
    uint8_t v = U8();
    // Only 0 and 1 are accepted; any other byte fails the packet instead of counting as true.
    if (v > 1) Fail();
    return v == 1;
  }
  std::string Str(size_t maxBytes) {
    uint16_t n = U16();
    // `ok` is tested first because a length cut off halfway can still look usable: a lone byte 05
    // yields n = 5. The limit and the remaining bytes are checked before anything is copied.
    if (!ok || n > maxBytes || pos_ + n > n_) {
      Fail();
      return {};
    }
    std::string s(reinterpret_cast<const char*>(d_ + pos_), n);
    pos_ += n;
    return s;
  }
  // Applies the same checks as Str but only moves past the bytes, so a string is accepted or
  // refused alike by both.
  void SkipStr(size_t maxBytes) {
    uint16_t n = U16();
    if (!ok || n > maxBytes || pos_ + n > n_) Fail();
    else pos_ += n;
  }
  Vec3f V3() {
    Vec3f v;
    v.x = F32();
    v.y = F32();
    v.z = F32();
    return v;
  }
  Quatf Q() {
    Quatf q;
    q.x = F32();
    q.y = F32();
    q.z = F32();
    q.w = F32();
    return q;
  }
  // Returns 0 so that U8 can fail and supply its dummy value in one statement.
  uint8_t Fail() {
    ok = false;
    return 0;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t pos_ = 0;
};

// Writes a count byte, then key, type tag and value for each property. The tag is the variant's
// index, so the order of its alternatives is part of the wire format and must line up with the
// cases in GetProps.
void PutProps(Writer& w, const std::vector<Property>& props) {
  w.U8(static_cast<uint8_t>(props.size()));
  for (const Property& p : props) {
    w.Str(p.key);
    w.U8(static_cast<uint8_t>(p.value.index()));
    std::visit(
        [&w](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, int32_t>) w.I32(v);
          else if constexpr (std::is_same_v<T, float>) w.F32(v);
          else if constexpr (std::is_same_v<T, std::string>) w.Str(v);
          else w.Bool(v);
        },
        p.value);
  }
}

// Refuses a count above `maxCount` before reading any entry. A failure inside an entry ends the
// loop, and the partial list goes back to the caller, who has to check the reader before using it.
std::vector<Property> GetProps(Reader& r, size_t maxCount) {
  std::vector<Property> props;
  size_t n = r.U8();
  if (n > maxCount) {
    r.Fail();
    return props;
  }
  for (size_t i = 0; i < n && r.ok; ++i) {
    Property p;
    p.key = r.Str(kMaxKeyBytes);
    if (p.key.empty()) r.Fail();
    switch (r.U8()) {
      // The value's type is named explicitly, so no implicit conversion can pick another
      // alternative. These tags are not those of view states: 0 is an int32 here and a bool there.
      case 0: p.value.emplace<int32_t>(r.I32()); break;
      case 1: p.value.emplace<float>(r.F32()); break;
      case 2: p.value.emplace<std::string>(r.Str(kMaxStringValueBytes)); break;
      case 3: p.value.emplace<bool>(r.Bool()); break;
      default: r.Fail();
    }
    props.push_back(std::move(p));
  }
  return props;
}

void PutObject(Writer& w, const ObjectInfo& o) {
  w.I32(o.viewId);
  w.I32(o.owner);
  w.Str(o.resource);
  w.V3(o.position);
  w.Q(o.rotation);
  w.U8(o.group);
}

// Mirrors PutObject field by field. An object takes 39 bytes plus its resource name: 8 for the
// ids, 2 for the name's length, 12 for the position, 16 for the rotation and 1 for the group.
ObjectInfo GetObject(Reader& r) {
  ObjectInfo o;
  o.viewId = r.I32();
  o.owner = r.I32();
  o.resource = r.Str(kMaxResourceBytes);
  o.position = r.V3();
  o.rotation = r.Q();
  o.group = r.U8();
  return o;
}

// The flag decides whether 40 bytes of position, rotation and velocity follow; without a transform
// they are left out entirely. The smallest state is thus 10 bytes: two ids of 4, the flag and a
// zero count.
void PutState(Writer& w, const ViewState& s) {
  w.I32(s.viewId);
  w.I32(s.serverTime);
  w.Bool(s.hasTransform);
  if (s.hasTransform) {
    w.V3(s.position);
    w.Q(s.rotation);
    w.V3(s.velocity);
  }
  w.U8(static_cast<uint8_t>(s.values.size()));
  for (const StreamValue& v : s.values) {
    w.U8(static_cast<uint8_t>(v.index()));
    std::visit(
        [&w](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, bool>) w.Bool(x);
          else if constexpr (std::is_same_v<T, int32_t>) w.I32(x);
          else if constexpr (std::is_same_v<T, float>) w.F32(x);
          else if constexpr (std::is_same_v<T, std::string>) w.Str(x);
          else if constexpr (std::is_same_v<T, Vec3f>) w.V3(x);
          else w.Q(x);
        },
        v);
  }
}

// Reads a view state into `out`, or only checks it when `out` is null (no allocation then); its view id.
int32_t ReadState(Reader& r, ViewState* out) {
  // In check mode the fixed fields land in this scratch state, while its value list stays empty.
  ViewState scratch;
  ViewState& s = out ? *out : scratch;
  s.viewId = r.I32();
  s.serverTime = r.I32();
  s.hasTransform = r.Bool();
  if (s.hasTransform) {
    s.position = r.V3();
    s.rotation = r.Q();
    s.velocity = r.V3();
  }
  size_t n = r.U8();
  // Failing here also clears the loop condition, so no value is read from an oversized list.
  if (n > kMaxStreamValues) r.Fail();
  for (size_t i = 0; i < n && r.ok; ++i) {
    uint8_t type = r.U8();
    // This switch must accept the same tags and limits as the one below; otherwise CheckViewState
    // and Decode would disagree about the same packet.
    if (out == nullptr) {
      switch (type) {
        case 0: r.Bool(); break;
        case 1: r.I32(); break;
        case 2: r.F32(); break;
        case 3: r.SkipStr(kMaxStringValueBytes); break;
        case 4: r.V3(); break;
        case 5: r.Q(); break;
        default: r.Fail();
      }
      continue;
    }
    switch (type) {
      case 0: s.values.emplace_back(std::in_place_type<bool>, r.Bool()); break;
      case 1: s.values.emplace_back(std::in_place_type<int32_t>, r.I32()); break;
      case 2: s.values.emplace_back(std::in_place_type<float>, r.F32()); break;
      case 3: s.values.emplace_back(std::in_place_type<std::string>, r.Str(kMaxStringValueBytes)); break;
      case 4: s.values.emplace_back(std::in_place_type<Vec3f>, r.V3()); break;
      case 5: s.values.emplace_back(std::in_place_type<Quatf>, r.Q()); break;
      default: r.Fail();
    }
  }
  // The id comes back even after a failed read, so callers must consult the reader before trusting
  // it.
  return s.viewId;
}

ViewState GetState(Reader& r) {
  ViewState s;
  ReadState(r, &s);
  return s;
}

// Gives null when the body holds another alternative than T.
template <class T>
const T* As(const Message& m) {
  return std::get_if<T>(&m.body);
}

}  // namespace

// The type picks the layout and the body must hold the matching struct. With any other body only
// the type byte is written, which Decode refuses for every type that has fields. The string and
// count limits are applied when decoding, so callers must keep to them here.
std::vector<uint8_t> Encode(const Message& m) {
  Writer w;
  w.U8(static_cast<uint8_t>(m.type));
  switch (m.type) {
    case Msg::kHello:
      if (auto* h = As<Hello>(m)) {
        w.U16(h->version);
        w.Str(h->appId);
        w.Str(h->appVersion);
        w.Str(h->token);
        w.Str(h->nick);
      }
      break;
    case Msg::kSetNick:
    case Msg::kJoinLobby:
    case Msg::kJoinRoom:
    case Msg::kWelcome:
    case Msg::kNickChanged:
      if (auto* t = As<Text>(m)) {
        w.I32(t->actor);
        w.Str(t->text);
      }
      break;
    case Msg::kCreateRoom:
      if (auto* c = As<CreateRoom>(m)) {
        w.Str(c->name);
        w.Str(c->lobby);
        w.Bool(c->visible);
        w.Bool(c->open);
        w.U8(c->maxPlayers);
      }
      break;
    case Msg::kSetProps:
    case Msg::kPropsChanged:
      if (auto* p = As<PropsChanged>(m)) {
        w.I32(p->writer);
        PutProps(w, p->properties);
      }
      break;
    case Msg::kPing:
      if (auto* p = As<Ping>(m)) w.U32(p->clientTime);
      break;
    case Msg::kPong:
      if (auto* p = As<Pong>(m)) {
        w.U32(p->clientTime);
        w.U32(p->serverTime);
      }
      break;
    case Msg::kInstantiate:
    case Msg::kInstantiated:
      if (auto* o = As<ObjectInfo>(m)) PutObject(w, *o);
      break;
    case Msg::kDestroy:
    case Msg::kDestroyed:
      if (auto* v = As<ViewId>(m)) w.I32(v->viewId);
      break;
    case Msg::kViewState:
    case Msg::kViewStateFwd:
      if (auto* s = As<ViewState>(m)) PutState(w, *s);
      break;
    case Msg::kRefused:
    case Msg::kJoinRandomFailed:
    case Msg::kCreateFailed:
    case Msg::kJoinFailed:
    case Msg::kOpRefused:
      if (auto* c = As<Code>(m)) {
        w.I16(c->code);
        w.Str(c->message);
      }
      break;
    case Msg::kJoinedRoom:
      if (auto* j = As<JoinedRoom>(m)) {
        w.Str(j->name);
        w.U8(j->maxPlayers);
        w.Bool(j->open);
        w.Bool(j->visible);
        w.I32(j->localActor);
        w.I32(j->masterActor);
        // Players and objects each get a one-byte count in front, with the properties between
        // them; Decode relies on this order.
        w.U8(static_cast<uint8_t>(j->players.size()));
        for (const Player& p : j->players) {
          w.I32(p.actor);
          w.Str(p.nick);
        }
        PutProps(w, j->properties);
        w.U8(static_cast<uint8_t>(j->objects.size()));
        for (const ObjectInfo& o : j->objects) PutObject(w, o);
      }
      break;
    case Msg::kPlayerJoined:
      if (auto* p = As<Player>(m)) {
        w.I32(p->actor);
        w.Str(p->nick);
      }
      break;
    case Msg::kPlayerLeft:
      if (auto* p = As<PlayerLeft>(m)) {
        w.I32(p->actor);
        w.I32(p->masterActor);
      }
      break;
    case Msg::kRedirect:
      if (auto* r = As<Redirect>(m)) {
        w.Str(r->address);
        w.Str(r->room);
      }
      break;
    // These types carry no fields, so the packet is the type byte alone.
    case Msg::kJoinRandom:
    case Msg::kLeaveRoom:
    case Msg::kJoinedLobby:
    case Msg::kLeftRoom:
      break;
  }
  return w.Take();
}

// Returns a message only if the type is known, every field passes its check and no byte is left
// over. A kPing is exactly 5 bytes: with 4 the last U8 fails, with 6 one byte remains and Done()
// is false.
std::optional<Message> Decode(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0 || size > kMaxPacketBytes) return std::nullopt;
  // The reader starts behind the type byte, so its positions count from the first field.
  Reader r(data + 1, size - 1);
  Message m;
  m.type = static_cast<Msg>(data[0]);
  switch (m.type) {
    case Msg::kHello: {
      Hello h;
      h.version = r.U16();
      h.appId = r.Str(64);
      h.appVersion = r.Str(64);
      h.token = r.Str(512);
      h.nick = r.Str(kMaxNickBytes);
      m.body = std::move(h);
      break;
    }
    case Msg::kSetNick:
    case Msg::kJoinLobby:
    case Msg::kJoinRoom:
    case Msg::kWelcome:
    case Msg::kNickChanged: {
      Text t;
      t.actor = r.I32();
      t.text = r.Str(64);
      m.body = std::move(t);
      break;
    }
    case Msg::kCreateRoom: {
      CreateRoom c;
      c.name = r.Str(kMaxRoomNameBytes);
      c.lobby = r.Str(kMaxLobbyBytes);
      c.visible = r.Bool();
      c.open = r.Bool();
      c.maxPlayers = r.U8();
      m.body = std::move(c);
      break;
    }
    case Msg::kSetProps:
    case Msg::kPropsChanged: {
      PropsChanged p;
      p.writer = r.I32();
      // A kSetProps is held to the limit for one write, a kPropsChanged to the limit for a whole
      // room.
      p.properties = GetProps(r, m.type == Msg::kSetProps ? kMaxPropertiesPerWrite : kMaxPropertiesPerRoom);
      m.body = std::move(p);
      break;
    }
    case Msg::kPing: {
      Ping p;
      p.clientTime = r.U32();
      m.body = p;
      break;
    }
    case Msg::kPong: {
      Pong p;
      p.clientTime = r.U32();
      p.serverTime = r.U32();
      m.body = p;
      break;
    }
    case Msg::kInstantiate:
    case Msg::kInstantiated:
      m.body = GetObject(r);
      break;
    case Msg::kDestroy:
    case Msg::kDestroyed: {
      ViewId v;
      v.viewId = r.I32();
      m.body = v;
      break;
    }
    case Msg::kViewState:
    case Msg::kViewStateFwd:
      m.body = GetState(r);
      break;
    case Msg::kRefused:
    case Msg::kJoinRandomFailed:
    case Msg::kCreateFailed:
    case Msg::kJoinFailed:
    case Msg::kOpRefused: {
      Code c;
      c.code = r.I16();
      c.message = r.Str(256);
      m.body = std::move(c);
      break;
    }
    case Msg::kJoinedRoom: {
      JoinedRoom j;
      j.name = r.Str(kMaxRoomNameBytes);
      j.maxPlayers = r.U8();
      j.open = r.Bool();
      j.visible = r.Bool();
      j.localActor = r.I32();
      j.masterActor = r.I32();
      size_t n = r.U8();
      // After this failure the code runs on harmlessly: the loop is skipped, and the counts of
      // properties and objects read as 0.
      if (n > kMaxPlayersPerRoom) r.Fail();
      for (size_t i = 0; i < n && r.ok; ++i) {
        Player p;
        p.actor = r.I32();
        p.nick = r.Str(kMaxNickBytes);
        j.players.push_back(std::move(p));
      }
      j.properties = GetProps(r, kMaxPropertiesPerRoom);
      size_t objects = r.U8();
      for (size_t i = 0; i < objects && r.ok; ++i) j.objects.push_back(GetObject(r));
      m.body = std::move(j);
      break;
    }
    case Msg::kPlayerJoined: {
      Player p;
      p.actor = r.I32();
      p.nick = r.Str(kMaxNickBytes);
      m.body = std::move(p);
      break;
    }
    case Msg::kPlayerLeft: {
      PlayerLeft p;
      p.actor = r.I32();
      p.masterActor = r.I32();
      m.body = p;
      break;
    }
    case Msg::kRedirect: {
      Redirect d;
      d.address = r.Str(64);
      d.room = r.Str(kMaxRoomNameBytes);
      m.body = std::move(d);
      break;
    }
    case Msg::kJoinRandom:
    case Msg::kLeaveRoom:
    case Msg::kJoinedLobby:
    case Msg::kLeftRoom:
      m.body = Empty{};
      break;
    default:
      return std::nullopt;
  }
  // The one place where read failures surface; a partly filled message is dropped here.
  if (!r.Done()) return std::nullopt;
  return m;
}

// Accepts kViewState only, not kViewStateFwd, and returns the view id if Decode would accept the
// packet as well.
std::optional<int32_t> CheckViewState(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0 || size > kMaxPacketBytes || data[0] != static_cast<uint8_t>(Msg::kViewState)) {
    return std::nullopt;
  }
  Reader r(data + 1, size - 1);
  int32_t viewId = ReadState(r, nullptr);
  if (!r.Done()) return std::nullopt;
  return viewId;
}

// Accepts a non-empty name of at most `maxBytes` bytes, not characters, built from UTF-8 sequences
// and free of ASCII control characters.
bool IsCleanName(std::string_view s, size_t maxBytes) {
  if (s.empty() || s.size() > maxBytes) return false;
  size_t i = 0;
  while (i < s.size()) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for ASCII without this
    // cast.
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the sequence length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4 is
    // 14, so 3. A continuation byte such as 0xA9 matches nothing and gives 0.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Checked before the continuation bytes are read, so s[i + k] stays inside the name.
    if (len == 0 || i + len > s.size()) return false;
    if (len == 1 && (c < 0x20 || c == 0x7F)) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

// Milliseconds on a clock that setting the system time does not move. The value wraps after 2^32
// ms, about 49.7 days, so compare times by unsigned subtraction: from 4294967290 to 5 is 11 ms.
uint32_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The sum is formed in 64 bits and cut to 32 only at the end.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

}  // namespace g22::protocol
