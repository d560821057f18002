#pragma once
// The rooms kept in the shared store (store_keys.h has the names), for a
// server started with --redis: the record in a hash, the log in a stream
// that every node can read back. It is the server's RoomStore, as the
// files of one machine are.
//
// A key goes into the log only through one script that, in the same step,
// checks that this node holds the room's lease and that the key's number is
// the next one. So a node that lost its room without noticing cannot add a
// key after another node's, and a key can never be there twice; a resend
// after a lost reply finds its own key already there and is done.
//
// Keys go over connections of their own ("lanes", each with a thread),
// the rooms spread over them by code. A lane sends every key waiting for it
// in one write and hands each its answer, so no server thread waits for
// the store, and the keys of many rooms travel (and are written to disk)
// together.
//
// When appendKey returns, the store has the key. How safe it is from the
// store's own crash is the store's setting: with `appendfsync always` it is
// on disk; with Redis's default (everysec) up to a second of keys can be
// lost if the store's machine dies (the README says so).
//
// With `replicaWait` set, a key is kept only once a replica has it too:
// each write of keys is followed by WAIT 1 (one WAIT for the whole write),
// and keys that no replica confirmed within `replicaWait` are answered as
// not kept, so that no client is sent a key that only one machine holds.
// They are in the primary's log all the same; the room sending them again
// finds them there and waits for a replica once more.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/store/room_store.h"
#include "server/store/redis_connection.h"
#include "server/store/room_directory.h"
#include "server/store/room_log.h"

namespace vorx::store {

// Raised by appendKey when this node does not hold the room's lease: the
// key was not added and the room must be let go.
struct NotOwnerError : StoreError {
    using StoreError::StoreError;
};

struct RedisRoomStoreOptions {
    std::string node = "vorx";                    // this node's name (room_directory.h)
    std::chrono::milliseconds lease{3000};        // how long a room's lease lasts unrenewed
    std::chrono::milliseconds keepFinished{0};    // a finished room's life; zero: for ever
    // How many lanes carry the keys; 0: none, keys go on the one
    // connection and appendKeyThen waits for the store.
    int keyConnections = 0;
    // How long a write of keys (and a new room) waits for a replica to
    // confirm it; zero: no wait (a single Redis, with no replica).
    std::chrono::milliseconds replicaWait{0};
};

class RedisRoomStore : public server::RoomStore {
public:
    // The connection must outlive the store. Calls may come from several
    // threads: they take turns on the connection.
    RedisRoomStore(RedisConnection& redis, RedisRoomStoreOptions options);
    // Sends every key still waiting in a lane first.
    ~RedisRoomStore() override;
    RedisRoomStore(const RedisRoomStore&) = delete;
    RedisRoomStore& operator=(const RedisRoomStore&) = delete;

    // Keeps the room and takes its lease; StoreError when a room of that
    // code is kept already or another node holds it.
    void create(const server::RoomRecord& room) override;
    void appendKey(const std::string& code, const std::string& key, int seat) override;
    // `kept` is called on the key's lane's thread (at once, on the caller's,
    // for a key refused before it is sent, or when there are no lanes).
    void appendKeyThen(const std::string& code, const std::string& key, int seat,
                       std::function<void(const std::string& error)> kept) override;
    void finish(const std::string& code) override { finishRoom(code); }
    // False once the room's lease is known lost (a write refused, or a
    // renewal that found another owner): the room is to be let go.
    bool holds(const std::string& code) override;
    // Returns once every key handed to the lanes so far has its answer.
    void flush();
    void saveSeats(const std::string& code, const std::array<std::string, kSeats>& tokenHashes) override;
    // The rooms this node may serve: every room not finished whose lease
    // has run out (or is this node's own, after a restart), each claimed.
    std::vector<server::RoomRecord> loadAll(std::vector<std::string>& problems) override;

    // Adds a key with the number given (appendKey gives the next one): the
    // store takes only the next number, or the last one again with the same
    // seat and key (a resend); StoreError for any other.
    void appendLogged(const std::string& code, const LoggedKey& key);

    // Takes one room over: its record with every key when nobody holds it
    // (or this node does) and it is not finished; nothing otherwise.
    std::optional<server::RoomRecord> takeRoom(const std::string& code);
    // Takes over every room not finished that nobody holds (a node that
    // stopped renewing its leases), skipping `serving` (already served here).
    std::vector<server::RoomRecord> takeOrphans(const std::vector<std::string>& serving,
                                                std::vector<std::string>& problems);

    // The match has ended: the room is kept to be watched, not run again.
    void finishRoom(const std::string& code);
    // The whole room as the store has it, or nothing when it has none.
    std::optional<StoredRoom> loadRoom(const std::string& code);
    // The keys numbered after `after`, at most `count` of them.
    std::vector<LoggedKey> keysAfter(const std::string& code, int after, int count);
    // The codes of the rooms not finished, on any node.
    std::vector<std::string> liveRooms();

    // Renews the leases of the rooms this node holds; gives back those it
    // lost, which it then no longer holds, with those a key found lost
    // since the last renewal (the store refused it: another node holds the
    // room, as after a promotion that lost this node's lease).
    std::vector<std::string> renewLeases();
    // The rooms this node holds.
    std::vector<std::string> held() const;
    const std::string& node() const { return options_.node; }

private:
    struct Job {
        std::string code;
        int number = 0;
        RedisCommand command;
        std::function<void(const std::string& error)> kept;
    };
    struct Lane {
        std::unique_ptr<RedisConnection> redis;
        std::mutex mutex;
        std::condition_variable wake, idle;
        std::deque<Job> jobs;
        bool busy = false, stopping = false;
        std::thread thread;
    };

    bool claimAndCount(const std::string& code, int keys);
    // The number the room's next key takes; 0 when this node does not hold it.
    int nextNumber(const std::string& code) const;
    // The key's command, or throws StoreError when it is not one to send.
    RedisCommand appendCommand(const std::string& code, const LoggedKey& key);
    // What the store's answer to a key means: "" when it is kept, else why
    // not (and a room this node no longer holds is let go).
    std::string settle(const std::string& code, int number, const RedisReply& reply);
    void send(const std::string& code, const LoggedKey& key, std::function<void(const std::string& error)> kept);
    void work(Lane& lane);
    // Sends `batch`'s commands in one write (with a WAIT behind them when
    // keys wait for a replica) and gives each key's answer, as settle does.
    std::vector<std::string> answers(const std::vector<Job>& batch, RedisConnection& redis);

    void setHeld(const std::string& code, int keys);

    RedisConnection& redis_;
    RedisRoomStoreOptions options_;
    RoomDirectory directory_;
    // The connection's turn is held across its round trips; held_'s never
    // is, so that a key's number is had at once while the store is slow.
    std::mutex redisMutex_;
    mutable std::mutex heldMutex_;
    std::map<std::string, int> held_;   // code -> keys in its log
    std::vector<std::string> lostByKeys_;  // let go by a key's answer, not yet reported
    std::vector<std::unique_ptr<Lane>> lanes_;
};

}  // namespace vorx::store
