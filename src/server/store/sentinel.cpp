/*
 * Finds the store's current primary by asking a list of sentinels and follows it when it moves.
 * The constructor blocks until one sentinel answers, then starts a thread that subscribes to
 * promotions; a connection that fails calls after() to learn where to go next. Both paths change
 * the address through move(). mutex_ guards the shared fields and is not held during network
 * calls, while askMutex_ lets one question run at a time; where both are needed, askMutex_ is
 * taken first.
 */
#include "server/store/sentinel.h"

#include <hiredis/hiredis.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace vorx::store {

namespace {

[[noreturn]] void refuse(const std::string& what) {
    throw StoreError("--redis-sentinel: " + what + " (expected HOST:PORT[,HOST:PORT...])");
}

// Makes user input fit for a one-line message: control characters become '?', and text over 60
// bytes is cut and ends in "...".
std::string shown(std::string_view s) {
    std::string out;
    for (char c : s.substr(0, 60)) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    if (s.size() > 60) out += "...";
    return "\"" + out + "\"";
}

// The rest is converted to microseconds: 1500 ms becomes 1 s and 500000 us.
timeval timevalOf(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<long>(ms.count() / 1000);
    tv.tv_usec = static_cast<long>((ms.count() % 1000) * 1000);
    return tv;
}

struct ContextFree {
    void operator()(redisContext* c) const { redisFree(c); }
};
using Context = std::unique_ptr<redisContext, ContextFree>;
struct ReplyFree {
    void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

// hiredis can return a context that carries an error; the unique_ptr frees it here, so a caller
// sees either a connected context or null.
Context dial(const RedisAddress& a, const RedisOptions& o) {
    Context c(redisConnectWithTimeout(a.host.c_str(), a.port, timevalOf(o.connectTimeout)));
    if (!c || c->err != 0) return nullptr;
    redisEnableKeepAlive(c.get());
    return c;
}

// An address as Sentinel gives it (its host and its port as text); nothing
// when it makes no sense, so that a confused sentinel moves no connection.
std::optional<RedisAddress> addressOf(std::string_view host, std::string_view port) {
    // A colon is allowed because an IPv6 host arrives without brackets.
    if (host.empty() || host.size() > 255 || host.find_first_of(" \r\n/[]") != std::string_view::npos)
        return std::nullopt;
    unsigned p = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
    // The end check refuses trailing text such as "6379x", which from_chars would otherwise read
    // as 6379.
    if (ec != std::errc{} || end != port.data() + port.size() || p < 1 || p > 65535) return std::nullopt;
    return RedisAddress{std::string(host), static_cast<std::uint16_t>(p)};
}

bool same(const RedisAddress& a, const RedisAddress& b) { return a.host == b.host && a.port == b.port; }

std::string names(const std::vector<RedisAddress>& sentinels) {
    std::string out;
    for (const RedisAddress& s : sentinels) {
        if (!out.empty()) out += ",";
        // An IPv6 host needs brackets to keep its colons apart from the port's: ::1 with port 5000
        // is shown as [::1]:5000.
        const bool v6 = s.host.find(':') != std::string::npos;
        out += (v6 ? "[" + s.host + "]" : s.host) + ":" + std::to_string(s.port);
    }
    return out;
}

}  // namespace

// Splits by hand so that empty items are noticed: "a:1," leaves start at the end of the text, the
// last item is empty and the list is refused.
std::vector<RedisAddress> parseSentinelList(std::string_view text) {
    if (text.empty()) refuse("no sentinel is given");
    std::vector<RedisAddress> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        if (item.empty()) refuse(shown(text) + " has an empty address between commas");
        if (item.find("://") != std::string_view::npos) refuse(shown(item) + " is HOST:PORT, with no scheme");
        RedisAddress a;
        try {
            a = parseRedisAddress("redis://" + std::string(item));
        } catch (const StoreError&) {
            refuse(shown(item) + " is not a host and a port from 1 to 65535");
        }
        // The store's parser gives Redis's own port to an address without
        // one; a sentinel's is its own.
        const bool hasPort = item.front() == '[' ? item.find("]:") != std::string_view::npos
                                                 : item.find(':') != std::string_view::npos;
        // This must come before the search for duplicates, so that a bare host and the same host
        // with kSentinelPort written out count as one address.
        if (!hasPort) a.port = kSentinelPort;
        for (const RedisAddress& seen : out)
            if (same(seen, a)) refuse(shown(item) + " is given twice");
        out.push_back(std::move(a));
        if (out.size() > 16) refuse("more than 16 sentinels");
        if (comma == std::string_view::npos) return out;
        start = comma + 1;
    }
}

bool validMasterName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

// Asks at least once, even when retryFor is zero, then waits 20, 40, 80, 160, 320 and from there
// on 500 ms between tries. primary_ is set without the lock because no other thread exists yet;
// the listener starts last for that reason, and a throw before it leaves no thread to join.
SentinelWatch::SentinelWatch(std::vector<RedisAddress> sentinels, std::string master, RedisOptions options,
                             std::function<void(const std::string&)> log)
    : sentinels_(std::move(sentinels)), master_(std::move(master)), options_(options), log_(std::move(log)) {
    if (sentinels_.empty()) throw StoreError("no sentinel to ask for the store's primary");
    const auto deadline = std::chrono::steady_clock::now() + options_.retryFor;
    auto pause = std::chrono::milliseconds(20);
    for (;;) {
        if (std::optional<RedisAddress> a = ask()) {
            primary_ = *a;
            asked_ = std::chrono::steady_clock::now();
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            throw StoreError("no sentinel of " + names(sentinels_) + " names the primary " + master_);
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(500));
    }
    listener_ = std::thread([this] { listen(); });
}

SentinelWatch::~SentinelWatch() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the listener cannot miss it between testing stopping_ and going
        // to sleep on wake_.
        stopping_ = true;
        // The listener waits in a read: a shut socket ends it at once.
        if (listening_ >= 0) ::shutdown(listening_, SHUT_RDWR);
    }
    wake_.notify_all();
    if (listener_.joinable()) listener_.join();
}

RedisAddress SentinelWatch::current() const {
    std::lock_guard lock(mutex_);
    return primary_;
}

// Gives the address to try after `failed`, which may be the same one when no sentinel knows
// better; the caller has to be ready to try again.
RedisAddress SentinelWatch::after(const RedisAddress& failed) {
    // Every connection of the server meets a dead primary at once: the
    // first asks, the others take its answer.
    std::lock_guard asking(askMutex_);
    {
        std::lock_guard lock(mutex_);
        // The primary has already moved on from the address that failed, so no question is needed.
        if (!same(primary_, failed)) return primary_;
        // An answer less than 200 ms old is used again, which keeps a crowd of failing connections
        // from asking one after another.
        if (std::chrono::steady_clock::now() - asked_ < std::chrono::milliseconds(200)) return primary_;
    }
    std::optional<RedisAddress> a = ask();
    {
        std::lock_guard lock(mutex_);
        // The time is noted even when no sentinel answered, so fruitless rounds are spaced out as
        // well.
        asked_ = std::chrono::steady_clock::now();
        if (!a) return primary_;
    }
    move(*a, "Sentinel names it");
    return *a;
}

// Does nothing when the address is unchanged, so the same promotion learnt both from a question
// and from a message is counted and logged once. The log is called after the mutex is released, so
// a slow one holds up no reader of the address.
void SentinelWatch::move(const RedisAddress& to, const char* how) {
    {
        std::lock_guard lock(mutex_);
        if (same(primary_, to)) return;
        primary_ = to;
    }
    ++moves_;
    if (log_) log_("the store's primary " + master_ + " is now " + to.url() + " (" + how + ")");
}

std::optional<RedisAddress> SentinelWatch::ask() {
    // A sentinel that cannot be reached or has no answer: the next one.
    for (const RedisAddress& s : sentinels_) {
        Context c = dial(s, options_);
        // The timeout given to dial covers connecting only; this one bounds the wait for the
        // reply, so a sentinel that accepts but stays silent is passed over.
        if (!c || redisSetTimeout(c.get(), timevalOf(options_.connectTimeout)) != REDIS_OK) continue;
        Reply r(static_cast<redisReply*>(
            redisCommand(c.get(), "SENTINEL get-master-addr-by-name %b", master_.data(), master_.size())));
        if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 2) continue;
        const redisReply* host = r->element[0];
        const redisReply* port = r->element[1];
        if (host->type != REDIS_REPLY_STRING || port->type != REDIS_REPLY_STRING) continue;
        if (auto a = addressOf({host->str, host->len}, {port->str, port->len})) return a;
    }
    return std::nullopt;
}

// Takes the sentinels in turn, moving to the next whenever a subscription fails or ends. The mutex
// is held at the loop test and released around network calls.
void SentinelWatch::listen() {
    std::size_t next = 0;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const RedisAddress s = sentinels_[next++ % sentinels_.size()];
        lock.unlock();
        Context c = dial(s, options_);
        Reply subscribed;
        if (c) subscribed.reset(static_cast<redisReply*>(redisCommand(c.get(), "SUBSCRIBE +switch-master")));
        lock.lock();
        if (!subscribed || stopping_) {
            // No sentinel answers: the connections still ask when theirs fail.
            wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stopping_; });
            continue;
        }
        // Published under the mutex so that the destructor can shut the socket and end the
        // blocking read below.
        listening_ = c->fd;
        lock.unlock();
        // A promotion while no sentinel was listened to is asked for.
        {
            // Asked only after subscribing: a promotion before the subscription shows up in this
            // answer, and a later one arrives as a message.
            std::lock_guard asking(askMutex_);
            if (std::optional<RedisAddress> a = ask()) move(*a, "Sentinel names it");
        }
        for (;;) {
            void* raw = nullptr;
            if (redisGetReply(c.get(), &raw) != REDIS_OK || raw == nullptr) break;
            Reply m(static_cast<redisReply*>(raw));
            // "message", "+switch-master", "NAME OLD-HOST OLD-PORT NEW-HOST NEW-PORT"
            if (m->type != REDIS_REPLY_ARRAY || m->elements != 3 || m->element[2]->type != REDIS_REPLY_STRING)
                continue;
            const std::string_view text(m->element[2]->str, m->element[2]->len);
            std::vector<std::string_view> words;
            // Up to six words are collected so that a message with too many is told apart from one
            // with exactly five.
            for (std::size_t at = 0; at <= text.size() && words.size() <= 5;) {
                std::size_t space = text.find(' ', at);
                if (space == std::string_view::npos) space = text.size();
                words.push_back(text.substr(at, space - at));
                at = space + 1;
            }
            if (words.size() != 5 || words[0] != master_) continue;
            if (auto a = addressOf(words[3], words[4])) move(*a, "Sentinel promoted it");
        }
        lock.lock();
        // Cleared under the mutex before the context closes its socket, so the destructor cannot
        // shut down a descriptor number that has since been reused.
        listening_ = -1;
    }
}

}  // namespace vorx::store
