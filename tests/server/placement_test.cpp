// Where a join is placed when this server shares its store with others:
// what the store said about the room, or its failing to say, decides
// between a refusal and a client told to come again.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_peer.h"
#include "server/file_room_store.h"
#include "server/node_group.h"
#include "server/server.h"
#include "support/scratch_dir.h"

namespace vorx::server {
namespace {

// The other servers, as their store answers: no owner anywhere, and a
// take-over that finds nothing or fails.
class Nodes : public NodeGroup {
public:
    bool storeDown = false;
    int takes = 0;
    std::optional<RoomRecord> take(const std::string&) override {
        ++takes;
        if (storeDown) throw StoreError("the store's primary is being replaced");
        return std::nullopt;
    }
    std::vector<std::string> publicRooms() override { return {}; }
    std::optional<std::string> ownerUrl(const std::string&) override { return std::nullopt; }
    const std::string& relaySecret() const override { return secret_; }

private:
    std::string secret_ = "secret";
};

online::ClientMessage joinOf(const std::string& room) {
    online::ClientMessage m;
    m.type = online::ClientMessage::Type::Join;
    m.room = room;
    return m;
}

TEST(Placement, AStoreThatFailsAtTheTakeOverSendsTheClientAgainAndOnlyARoomThatIsNowhereIsRefused) {
    test::ScratchDir dir;
    FileRoomStore store(dir.file("rooms"));
    ServerOptions options;
    options.port = 0;
    Server server(options, Limits{}, store);
    Nodes nodes;
    server.setNodeGroup(&nodes);
    auto peer = std::make_shared<FakePeer>();

    // Failing store, again and again: never "no such room" (a client told
    // so of a room that is there gives up on it), and never counted as a
    // refused join (enough of them would lock the address out).
    nodes.storeDown = true;
    for (int i = 0; i < 30; ++i) {
        try {
            Placement p = server.place(joinOf("0123456789abcdef"), peer);
            ADD_FAILURE() << "placed with the store down: refusal '" << p.refusal << "'";
        } catch (const StoreError&) {
        }
    }
    EXPECT_GE(nodes.takes, 30);

    // The store answers: there is no such room, and that is a refusal.
    nodes.storeDown = false;
    Placement p = server.place(joinOf("0123456789abcdef"), peer);
    EXPECT_FALSE(p.room);
    EXPECT_FALSE(p.again);
    EXPECT_EQ(p.refusal, "no such room");
}

}  // namespace
}  // namespace vorx::server
