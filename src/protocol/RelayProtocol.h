// The relay's wire format, spoken by the relay and the game's client alike: one message per ENet packet, a
// type byte then little-endian fields; strings are a u16 length then bytes. Decoders never trust a length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace g22::protocol {

inline constexpr uint16_t kProtocolVersion = 1;

// ENet channels: everything that must arrive in order, the views' states (unreliable, sequenced), clock pings.
inline constexpr uint8_t kChannelReliable = 0;
inline constexpr uint8_t kChannelState = 1;
inline constexpr uint8_t kChannelClock = 2;
inline constexpr uint8_t kChannelCount = 3;

// Limits both sides enforce.
inline constexpr size_t kMaxPacketBytes = 2048;
inline constexpr size_t kMaxNickBytes = 32;
inline constexpr size_t kMaxRoomNameBytes = 32;
inline constexpr size_t kMaxLobbyBytes = 32;
inline constexpr size_t kMaxKeyBytes = 32;
inline constexpr size_t kMaxStringValueBytes = 256;
inline constexpr size_t kMaxPropertiesPerWrite = 16;
inline constexpr size_t kMaxPropertiesPerRoom = 32;
inline constexpr size_t kMaxResourceBytes = 64;
inline constexpr size_t kMaxStreamValues = 32;
inline constexpr size_t kMaxPlayersPerRoom = 16;
inline constexpr int32_t kViewsPerActor = 1000;  // view ids of actor a are a*1000+1 .. a*1000+999

// Answer codes of refusals (the client hands them to the game as they are).
namespace code {
inline constexpr int16_t kNoRandomMatchFound = 32760;
inline constexpr int16_t kRoomNameTaken = 32766;
inline constexpr int16_t kRoomFull = 32765;
inline constexpr int16_t kRoomClosed = 32764;
inline constexpr int16_t kNotAllowed = 32763;
inline constexpr int16_t kVersionMismatch = 32762;
inline constexpr int16_t kBadToken = 32761;
inline constexpr int16_t kServerFull = 32759;
inline constexpr int16_t kRoomNotFound = 32758;
inline constexpr int16_t kBadRequest = 32757;
}  // namespace code

enum class Msg : uint8_t {
  // client → relay
  kHello = 1,
  kSetNick,
  kJoinLobby,
  kJoinRandom,
  kCreateRoom,
  kJoinRoom,
  kLeaveRoom,
  kSetProps,
  kPing,
  kInstantiate,
  kDestroy,
  kViewState,
  // relay → client
  kWelcome = 64,
  kRefused,
  kJoinedLobby,
  kJoinRandomFailed,
  kCreateFailed,
  kJoinFailed,
  kJoinedRoom,
  kLeftRoom,
  kPlayerJoined,
  kPlayerLeft,
  kNickChanged,
  kPropsChanged,
  kPong,
  kInstantiated,
  kDestroyed,
  kViewStateFwd,
  kOpRefused,
  kRedirect,
};

struct Vec3f {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3f&) const = default;
};
struct Quatf {
  float x = 0, y = 0, z = 0, w = 1;
  bool operator==(const Quatf&) const = default;
};

// Room properties: int32, float, string, bool.
using PropValue = std::variant<int32_t, float, std::string, bool>;
struct Property {
  std::string key;
  PropValue value;
};
// Stream values; the tag order is the wire's.
using StreamValue = std::variant<bool, int32_t, float, std::string, Vec3f, Quatf>;

struct Hello {
  uint16_t version = kProtocolVersion;
  std::string appId, appVersion, token, nick;
};
struct CreateRoom {
  std::string name, lobby;
  bool visible = true, open = true;
  uint8_t maxPlayers = 0;
};
struct Player {
  int32_t actor = 0;
  std::string nick;
};
struct ObjectInfo {
  int32_t viewId = 0, owner = 0;
  std::string resource;
  Vec3f position;
  Quatf rotation;
  uint8_t group = 0;
};
struct JoinedRoom {
  std::string name;
  uint8_t maxPlayers = 0;
  bool open = true, visible = true;
  int32_t localActor = 0, masterActor = 0;
  std::vector<Player> players;
  std::vector<Property> properties;
  std::vector<ObjectInfo> objects;
};
struct ViewState {
  int32_t viewId = 0, serverTime = 0;
  bool hasTransform = true;
  Vec3f position;
  Quatf rotation;
  Vec3f velocity;
  std::vector<StreamValue> values;
};
struct Code {
  int16_t code = 0;
  std::string message;
};
struct PlayerLeft {
  int32_t actor = 0, masterActor = 0;
};
struct PropsChanged {
  int32_t writer = 0;
  std::vector<Property> properties;
};
struct Ping {
  uint32_t clientTime = 0;
};
struct Pong {
  uint32_t clientTime = 0, serverTime = 0;
};
struct Redirect {
  std::string address, room;
};
struct Text {  // kSetNick, kJoinLobby, kJoinRoom, kWelcome (the relay's name), kNickChanged
  int32_t actor = 0;
  std::string text;
};
struct Empty {};  // kJoinRandom, kLeaveRoom, kJoinedLobby, kLeftRoom
struct ViewId {
  int32_t viewId = 0;
};

using Body = std::variant<Empty, Hello, CreateRoom, JoinedRoom, ViewState, Code, PlayerLeft, PropsChanged, Ping,
                          Pong, Redirect, Text, ObjectInfo, Player, ViewId>;

struct Message {
  Msg type = Msg::kJoinRandom;
  Body body;
};

std::vector<uint8_t> Encode(const Message& m);
// Nullopt for anything malformed: unknown type, short or trailing bytes, over-long strings or counts, a body
// that does not belong to the type, floats that are not finite.
std::optional<Message> Decode(const uint8_t* data, size_t size);
// For a view state (the bulk of the traffic): whether it decodes, and its view id, without building it.
std::optional<int32_t> CheckViewState(const uint8_t* data, size_t size);

// Printable UTF-8 without control characters, within `maxBytes`, not empty.
bool IsCleanName(std::string_view s, size_t maxBytes);

// Milliseconds of the monotonic clock as a wrapping 32-bit value: the relay's clock and the tests' truth.
uint32_t MonotonicMs();

}  // namespace g22::protocol
