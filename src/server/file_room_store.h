#pragma once
// Rooms as replay files, one per room, CODE.replay in the data folder: a
// replay any player can watch with vorx --replay, whose header has one
// more line about the room,
//
//   room 0f3a9c2e4b7d1a58 listed 1=<64 hex> 2=---...--- 3=---...--- 4=---...---
//
// (listed or unlisted, then each seat's token hash, 64 dashes for a free
// seat). Every key is written with one write of its own before appendKey
// returns, at the end of the last whole key: a write that fails or comes
// short (a full disk) is cut back to that length, so the file is always a
// replay of the keys the room accepted. A file that ends in part of a key
// (the machine stopped mid-write) is cut back to its last whole key when it
// is read. The seats are written by writing the file anew under another
// name and renaming it over the old one, so the room line is never torn.
//
// Durability is a choice, as with a database's append-only log: every key
// synced to the disk (fdatasync) before appendKey returns, so a key echoed
// to the players survives the machine losing power; or each room's file
// synced once a second, far cheaper, losing at most the last second of
// keys to a power cut (a killed server still loses nothing).

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/store/room_store.h"

namespace vorx::server {

// What a room file's text holds once read, a torn end cut off.
struct RoomFile {
    RoomRecord room;
    std::size_t length = 0;      // bytes of the text up to its last whole key
    std::size_t cut = 0;         // bytes after that: part of a key, cut off
    std::size_t lineLength = 0;  // characters on the last key line
    long seatsOffset = -1;       // where the seat hashes start
};

class FileRoomStore : public RoomStore {
public:
    // Makes the folder (and its parents) when it is missing; throws
    // StoreError when it cannot.
    explicit FileRoomStore(std::string folder, SyncMode sync = SyncMode::EveryKey);
    ~FileRoomStore() override;

    void create(const RoomRecord& room) override;
    void appendKey(const std::string& code, const std::string& key, int seat) override;
    // With SyncMode::EveryKey the key is written and synced by one of a few
    // writer threads, so that no thread serving the connections waits for
    // the disk, and the syncs of many rooms reach it together; `kept` is
    // called on that thread. Otherwise at once, as appendKey.
    void appendKeyThen(const std::string& code, const std::string& key, int seat,
                       std::function<void(const std::string& error)> kept) override;
    // Writes the keys handed over and stops the writer threads; keys after
    // this are written at once. Called before whatever `kept` reaches goes.
    void stop();
    void saveSeats(const std::string& code, const std::array<std::string, kSeats>& tokenHashes) override;
    // A file that ends in part of a key is cut back to its last whole key
    // on the disk too, with a line in the server's log.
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
    // Reads a room file's whole text (`name` for messages): the replay, its
    // room line, and where its last whole key ends. Throws StoreError for a
    // file that is no room's, or is spoilt anywhere but in its last key.
    static RoomFile readRoomFile(const std::string& text, const std::string& name);

private:
    // What appending to a room's file needs to know of it, kept from one
    // write to the next.
    struct FileState {
        std::mutex mutex;            // one write at a time to the file
        std::size_t length = 0;      // bytes up to the last whole key
        std::size_t lineLength = 0;  // characters on the last key line so far
        long seatsOffset = -1;       // where the seat hashes start in the file
        bool torn = false;           // a failed write could not be cut back yet
    };
    FileState& stateOf(const std::string& code);
    void track(const std::string& code, const RoomFile& file);
    // The file is written: synced now or marked for the next interval.
    void written(const std::string& code, int fd, const std::string& path);
    void syncLoop();
    void syncDirty();
    // Reads the room file at `path` (a torn last key cut back, on disk
    // too) and keeps what appending needs; throws StoreError.
    RoomRecord read(const std::string& path);

    std::string folder_;
    SyncMode sync_;
    std::mutex mutex_;  // guards files_ and dirty_
    std::map<std::string, std::unique_ptr<FileState>> files_;
    std::set<std::string> dirty_;  // written since the last interval's sync
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread syncer_;  // with SyncMode::Interval only
    std::optional<std::size_t> kept_;  // rooms in the folder, once counted (under mutex_)

    struct Job {
        std::string code, key;
        int seat = 0;
        std::function<void(const std::string&)> kept;
    };
    void writeLoop();
    std::mutex jobsMutex_;  // guards jobs_ and writersStopping_
    std::condition_variable work_;
    std::deque<Job> jobs_;
    bool writersStopping_ = false;
    std::vector<std::thread> writers_;  // with SyncMode::EveryKey only
};

}  // namespace vorx::server
