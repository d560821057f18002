#pragma once
// What the server counts for a host to watch, as GET /metrics gives it in
// Prometheus's text format: rooms, connections, keys accepted and refused
// by reason, desyncs, how long the store takes to keep a key, and the
// bytes waiting to be sent. Counters are atomics, bumped from any thread;
// the gauges the server knows at the moment of a scrape are passed in.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vorx::server {

class ServerMetrics {
public:
    // Why a key was refused, for its label.
    enum class Refusal { Rules, TooMany, Store, RoomFull, Count };

    void keyAccepted() { ++keysAccepted_; }
    void keyRefused(Refusal why) { ++keysRefused_[static_cast<std::size_t>(why)]; }
    void desync() { ++desyncs_; }
    void roomLoaded() { ++roomsLoaded_; }
    void roomUnloaded() { ++roomsUnloaded_; }
    void slowReaderClosed() { ++slowReaders_; }
    // One key kept by the store, `seconds` after it was asked.
    void storeWrite(double seconds);
    // Bytes queued to be sent on every connection; a connection adds what
    // it queues and takes away what it sends or drops.
    void queued(std::int64_t bytes) { queuedBytes_ += bytes; }
    std::int64_t queuedBytes() const { return queuedBytes_; }

    struct Gauges {
        std::size_t roomsInMemory = 0;
        std::optional<std::size_t> roomsOnDisk;  // none: the store does not count them
        std::size_t connections = 0;
    };
    // The whole page, every metric with its HELP and TYPE.
    std::string text(const Gauges& gauges) const;

    // The upper bounds (seconds) of the store write histogram's buckets.
    static constexpr std::array<double, 12> kWriteBuckets = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                             0.01,   0.025,   0.05,   0.1,   0.5,    1};

private:
    std::atomic<std::uint64_t> keysAccepted_{0}, desyncs_{0}, roomsLoaded_{0}, roomsUnloaded_{0}, slowReaders_{0};
    std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Refusal::Count)> keysRefused_{};
    std::atomic<std::int64_t> queuedBytes_{0};
    // Per bucket (not cumulative; the text sums them), then the overflow.
    std::array<std::atomic<std::uint64_t>, kWriteBuckets.size() + 1> writes_{};
    std::atomic<std::uint64_t> writeMicros_{0};
};

}  // namespace vorx::server
