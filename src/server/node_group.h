#pragma once
// The servers that share one store of rooms, as one of them asks of them:
// a room it does not serve, taken over (its record with every key, now
// that this server holds it, or a finished room's, to be watched; nothing
// when there is no such room or another live server holds it), the public
// rooms of them all, which of them serves a room, and the secret they pass
// relayed clients' addresses with. The server without a shared store has
// none of this.

#include <optional>
#include <string>
#include <vector>

#include "server/store/room_store.h"

namespace vorx::server {

class NodeGroup {
public:
    virtual ~NodeGroup() = default;
    // The room this server now holds, taken from the store.
    virtual std::optional<RoomRecord> take(const std::string& code) = 0;
    // The public rooms of every server, each as the room list's JSON entry.
    virtual std::vector<std::string> publicRooms() = 0;
    // The address of the other live server that serves the room, if one does.
    virtual std::optional<std::string> ownerUrl(const std::string& code) = 0;
    // The same for many rooms at once (in one round trip, where it can).
    virtual std::vector<std::optional<std::string>> ownerUrls(const std::vector<std::string>& codes) {
        std::vector<std::optional<std::string>> out;
        for (const std::string& code : codes) out.push_back(ownerUrl(code));
        return out;
    }
    // Whether another node holds the room (whatever its address is).
    virtual bool heldElsewhere(const std::string& /*code*/) { return false; }
    // The secret the servers of the store pass relayed clients' addresses with.
    virtual const std::string& relaySecret() const = 0;
};

}  // namespace vorx::server
