#pragma once
// Rooms as replay files, one per room, CODE.replay in the data folder: a
// replay any player can watch with vorx --replay, whose header has one
// more line about the room,
//
//   room 0f3a9c2e4b7d1a58 listed 1=<64 hex> 2=---...--- 3=---...--- 4=---...---
//
// (listed or unlisted, then each seat's token hash, 64 dashes for a free
// seat). The hashes are of fixed width, so a seat taken later is written
// in place. Every key is appended with one write of its own before
// appendKey returns: a killed server loses nothing it accepted.

#include <map>
#include <mutex>
#include <string>

#include "server/room_store.h"

namespace vorx::server {

class FileRoomStore : public RoomStore {
public:
    // Makes the folder (and its parents) when it is missing; throws
    // StoreError when it cannot.
    explicit FileRoomStore(std::string folder);

    void create(const RoomRecord& room) override;
    void appendKey(const std::string& code, const std::string& key, int seat) override;
    void saveSeats(const std::string& code, const std::array<std::string, kSeats>& tokenHashes) override;
    std::vector<RoomRecord> loadAll(std::vector<std::string>& problems) override;
    // Rooms come back one at a time: a room's file is read on its first
    // join, and loading it counts as a use for removeUntouched (its
    // modification time is set to now).
    bool loadsOnDemand() const override { return true; }
    std::optional<RoomRecord> load(const std::string& code) override;
    bool has(const std::string& code) override;
    void release(const std::string& code) override;
    std::optional<std::size_t> roomsKept() override;
    std::vector<std::string> removeUntouched(std::chrono::system_clock::duration age,
                                             const std::function<bool(const std::string&)>& inUse) override;

    std::string pathOf(const std::string& code) const;

    // The room line for a record, and the record's code, listing and seats
    // read back from one; the reader throws StoreError.
    static std::string roomLine(const RoomRecord& room);
    static void readRoomLine(const std::string& line, RoomRecord& room);

private:
    struct Open {
        std::size_t lineLength = 0;  // characters on the last key line so far
        long seatsOffset = -1;       // where the seat hashes start in the file
    };
    Open& openOf(const std::string& code);
    // Reads the room file at `path` and keeps what appending needs;
    // throws StoreError.
    RoomRecord read(const std::string& path);

    std::string folder_;
    std::mutex mutex_;  // guards files_; each room's own calls come one at a time
    std::map<std::string, Open> files_;
    std::optional<std::size_t> kept_;  // rooms in the folder, once counted
};

}  // namespace vorx::server
