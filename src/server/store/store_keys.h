#pragma once
// The names of everything VORX keeps in the shared store, in one place.
// A room's keys share the hash tag {CODE}, so that a script touching the
// room's owner and its log touches one slot (as a Redis cluster needs).
//
//   vorx:room:{CODE}:owner   the node holding the room; a lease (PX)
//   vorx:room:{CODE}:meta    hash: seed, public, created, finished, token1..4
//   vorx:room:{CODE}:log     stream: one entry per accepted key (stream_entry.h)
//   vorx:rooms               set of the codes of rooms not finished
//   vorx:public              hash: code -> the listing of a public waiting room
//   vorx:node:NAME           the node's address for the others; a lease (PX)

#include <string>

namespace vorx::store::keys {

inline std::string room(const std::string& code, const char* part) { return "vorx:room:{" + code + "}:" + part; }
inline std::string owner(const std::string& code) { return room(code, "owner"); }
inline std::string meta(const std::string& code) { return room(code, "meta"); }
inline std::string log(const std::string& code) { return room(code, "log"); }
inline const std::string liveRooms = "vorx:rooms";
inline const std::string publicRooms = "vorx:public";
inline std::string node(const std::string& name) { return "vorx:node:" + name; }

}  // namespace vorx::store::keys
