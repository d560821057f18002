#pragma once
// Which node holds which room, when the server runs on several machines
// that share one store. Every room has one owner, held as a lease that
// expires unless its owner renews it: a node that dies stops renewing, and
// once the lease has run out another node may claim the room and bring it
// back from its log. Only the owner may add to a room's log (the store
// checks it in the same step, redis_room_store.h), so a node that lost its
// lease without knowing it cannot add a key behind the new owner's back.
//
// Each node also announces its own address under a lease, so that another
// node can send a client on to the owner, and public rooms waiting for
// players are listed here for the front page of every node.
//
// Every command here is safe to send twice (RedisConnection may resend
// after a lost reply): a claim that seems to fail is checked against the
// owner's name, a renewal or a release asks the owner's name first.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/store/redis_connection.h"

namespace vorx::store {

// Whether `name` can name a node: 1..64 of A-Z a-z 0-9 . _ -
bool validNodeName(std::string_view name);

struct PublicRoom {
    std::string code;
    std::string listing;  // what the owner put there (the server's JSON)
};

class RoomDirectory {
public:
    // `node` must be a valid node name; the connection must outlive this.
    RoomDirectory(RedisConnection& redis, std::string node);

    const std::string& node() const { return node_; }

    // Takes the room if nobody holds it (or this node already does).
    bool claim(const std::string& code, std::chrono::milliseconds lease);
    // Renews the leases of the rooms this node holds, each given with the
    // number of keys this node has of it; gives back the codes of those it
    // no longer holds. A room whose lease ran out but that nobody took is
    // claimed again, unless its log has moved on meanwhile (another node
    // held it for a while) or it is finished: then it is lost too, and
    // this node must not serve it from what it has.
    struct Held {
        std::string code;
        int keys = 0;
    };
    std::vector<std::string> renew(const std::vector<Held>& rooms, std::chrono::milliseconds lease);
    // Lets the room go, if this node holds it.
    void release(const std::string& code);
    std::optional<std::string> owner(const std::string& code);
    // The owners of many rooms, and the addresses of many nodes, each in
    // one round trip (nothing where there is none).
    std::vector<std::optional<std::string>> owners(const std::vector<std::string>& codes);
    std::vector<std::optional<std::string>> nodeUrls(const std::vector<std::string>& nodes);

    // The rooms not finished whose lease has run out: candidates to claim.
    std::vector<std::string> orphans();

    void announce(const std::string& url, std::chrono::milliseconds lease);
    void withdraw();
    std::optional<std::string> nodeUrl(const std::string& node);

    void listPublic(const std::string& code, const std::string& listing);
    // Lists (a listing given) or unlists (none) each room, in one round trip.
    void publish(const std::vector<std::pair<std::string, std::optional<std::string>>>& rooms);
    void unlistPublic(const std::string& code);
    std::vector<PublicRoom> publicRooms();

private:
    RedisConnection& redis_;
    std::string node_;
};

}  // namespace vorx::store
