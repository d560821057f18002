/*
 * Sorts each store write time into a histogram bucket and renders the counters, with the gauges
 * passed in, as one text page. The counters are read one after another under no common lock, so a
 * page built while other threads count can mix slightly different moments.
 */
#include "server/server_metrics.h"

#include <cstdio>

namespace vorx::server {

namespace {

void metric(std::string& out, const char* name, const char* type, const char* help) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

void sample(std::string& out, const std::string& name, double value) {
    char number[64];
    // Seventeen significant digits carry a double without loss; counts arrive here as doubles,
    // which are exact up to 2^53.
    std::snprintf(number, sizeof number, "%.17g", value);
    out += name + " " + number + "\n";
}

// Count is the size of the enum, not a reason: keysRefused_ has exactly that many slots, so the
// loop in text() never gets "other".
const char* refusalLabel(ServerMetrics::Refusal why) {
    switch (why) {
    case ServerMetrics::Refusal::Rules: return "rules";
    case ServerMetrics::Refusal::TooMany: return "too_many_at_once";
    case ServerMetrics::Refusal::Store: return "store";
    case ServerMetrics::Refusal::RoomFull: return "room_full";
    case ServerMetrics::Refusal::Count: break;
    }
    return "other";
}

}  // namespace

void ServerMetrics::storeWrite(double seconds) {
    // The comparison is strict, so a time equal to a bound stays in that bound's bucket, as "le"
    // means: 0.001 s goes to index 3, 0.0011 s to index 4, and 2 s to index 12, the overflow.
    std::size_t bucket = 0;
    while (bucket < kWriteBuckets.size() && seconds > kWriteBuckets[bucket]) ++bucket;
    ++writes_[bucket];
    // Whole microseconds let an integer atomic hold the sum; adding 0.5 rounds to the nearest, so
    // 1.6 becomes 2.
    writeMicros_ += static_cast<std::uint64_t>(seconds * 1e6 + 0.5);
}

std::string ServerMetrics::text(const Gauges& gauges) const {
    std::string out;
    metric(out, "vorx_rooms_in_memory", "gauge", "Rooms whose game the server holds now.");
    sample(out, "vorx_rooms_in_memory", static_cast<double>(gauges.roomsInMemory));
    // With no count the metric is left out altogether, since a 0 would read as an empty store.
    if (gauges.roomsOnDisk) {
        metric(out, "vorx_rooms_on_disk", "gauge", "Rooms kept in the data folder, in memory or not.");
        sample(out, "vorx_rooms_on_disk", static_cast<double>(*gauges.roomsOnDisk));
    }
    metric(out, "vorx_rooms_loaded_total", "counter", "Rooms brought back into memory from the store for a join.");
    sample(out, "vorx_rooms_loaded_total", static_cast<double>(roomsLoaded_));
    metric(out, "vorx_rooms_unloaded_total", "counter", "Rooms let go from memory (finished or idle).");
    sample(out, "vorx_rooms_unloaded_total", static_cast<double>(roomsUnloaded_));
    metric(out, "vorx_connections", "gauge", "WebSocket connections open now.");
    sample(out, "vorx_connections", static_cast<double>(gauges.connections));
    metric(out, "vorx_keys_accepted_total", "counter", "Keys accepted, kept and sent to the room.");
    sample(out, "vorx_keys_accepted_total", static_cast<double>(keysAccepted_));
    metric(out, "vorx_keys_refused_total", "counter", "Keys refused, by reason.");
    for (std::size_t i = 0; i < keysRefused_.size(); ++i)
        sample(out, std::string("vorx_keys_refused_total{reason=\"") + refusalLabel(static_cast<Refusal>(i)) + "\"}",
               static_cast<double>(keysRefused_[i]));
    metric(out, "vorx_desyncs_total", "counter", "Checks from clients that differed from the server's game.");
    sample(out, "vorx_desyncs_total", static_cast<double>(desyncs_));
    metric(out, "vorx_slow_readers_closed_total", "counter",
           "Connections closed because more was queued for them than they read.");
    sample(out, "vorx_slow_readers_closed_total", static_cast<double>(slowReaders_));
    metric(out, "vorx_send_queue_bytes", "gauge", "Bytes queued to be sent, over every connection.");
    sample(out, "vorx_send_queue_bytes", static_cast<double>(queuedBytes_));
    metric(out, "vorx_store_write_seconds", "histogram", "Time the store took to keep one key.");
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < kWriteBuckets.size(); ++i) {
        cumulative += writes_[i];
        char le[32];
        // The short form keeps the label readable: 0.1 gives "0.1", where the format in sample()
        // would give 0.10000000000000001.
        std::snprintf(le, sizeof le, "%g", kWriteBuckets[i]);
        sample(out, std::string("vorx_store_write_seconds_bucket{le=\"") + le + "\"}", static_cast<double>(cumulative));
    }
    // The last slot has no bound of its own. Using this one running total for both +Inf and the
    // count keeps the two equal even if a write is counted meanwhile.
    cumulative += writes_.back();
    sample(out, "vorx_store_write_seconds_bucket{le=\"+Inf\"}", static_cast<double>(cumulative));
    sample(out, "vorx_store_write_seconds_sum", static_cast<double>(writeMicros_) / 1e6);
    sample(out, "vorx_store_write_seconds_count", static_cast<double>(cumulative));
    return out;
}

}  // namespace vorx::server
