/*
 * Keeps one hiredis connection to the store and sends batches of commands over it, trying again
 * until a deadline. A null context_ means "not connected": connect() leaves it so on failure,
 * pipeline() makes it so when a connection is no longer of use, and the next round then
 * reconnects, asking the primary source first if there is one. Replies are copied into plain
 * values before the library's own are freed. The wait for a store to come up uses short-lived
 * connections of its own.
 */
#include "server/store/redis_connection.h"

#include <hiredis/hiredis.h>

#include <string_view>
#include <thread>

namespace vorx::store {

namespace {

timeval timevalOf(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<long>(ms.count() / 1000);
    // tv_usec takes only what is left below a second, in microseconds: 1500 ms becomes 1 s and
    // 500000 us.
    tv.tv_usec = static_cast<long>((ms.count() % 1000) * 1000);
    return tv;
}

// Copies nested arrays by calling itself, so the result outlives the library's reply. Text is
// taken by length, which keeps zero bytes inside a value.
RedisReply copyReply(const redisReply* r) {
    RedisReply out;
    switch (r->type) {
        case REDIS_REPLY_STRING:
            out.type = RedisReply::Type::String;
            out.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_STATUS:
            out.type = RedisReply::Type::Status;
            out.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_ERROR:
            out.type = RedisReply::Type::Error;
            out.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_INTEGER:
            out.type = RedisReply::Type::Integer;
            out.integer = r->integer;
            break;
        case REDIS_REPLY_ARRAY:
            out.type = RedisReply::Type::Array;
            out.elements.reserve(r->elements);
            for (std::size_t i = 0; i < r->elements; ++i) out.elements.push_back(copyReply(r->element[i]));
            break;
        // A reply type not listed above ends up as Nil too, with no text.
        default:
            out.type = RedisReply::Type::Nil;
    }
    return out;
}

// One line for the library's own message (it may hold anything).
std::string oneLine(const char* text) {
    std::string s = text ? text : "unknown error";
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

}  // namespace

void RedisConnection::ContextFree::operator()(redisContext* c) const { redisFree(c); }

RedisConnection::RedisConnection(RedisAddress address, RedisOptions options, std::shared_ptr<PrimaryAddress> primary)
    : address_(std::move(address)), options_(options), primary_(std::move(primary)) {
    // The deadline is looked at only after a try, so even a retryFor of zero gives one attempt.
    // Pauses run 20, 40, 80, 160, 320 and then 500 ms.
    const auto deadline = std::chrono::steady_clock::now() + options_.retryFor;
    auto pause = std::chrono::milliseconds(20);
    for (bool first = true;; first = false) {
        // The given address gets the first try; the source is asked only once an address has
        // failed.
        if (!first && primary_) address_ = primary_->after(address_);
        connect();
        if (context_) return;
        if (std::chrono::steady_clock::now() >= deadline)
            throw StoreError("cannot reach the store at " + address_.url());
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(500));
    }
}

RedisConnection::~RedisConnection() = default;

// Does not throw on failure but leaves context_ null, which callers must test. The old connection
// is closed first.
void RedisConnection::connect() {
    context_.reset();
    redisContext* c = redisConnectWithTimeout(address_.host.c_str(), address_.port, timevalOf(options_.connectTimeout));
    if (c == nullptr) return;
    // hiredis can return a context that carries an error. It is not yet owned by context_ here, so
    // it has to be freed by hand.
    if (c->err != 0 || redisSetTimeout(c, timevalOf(options_.commandTimeout)) != REDIS_OK) {
        redisFree(c);
        return;
    }
    redisEnableKeepAlive(c);
    context_.reset(c);
}

// False means the connection must be dropped: some commands may be queued or some replies unread,
// and a later batch on it would read answers that belong to this one.
bool RedisConnection::tryPipeline(const std::vector<RedisCommand>& commands, std::vector<RedisReply>& replies) {
    if (!context_) return false;
    redisContext* c = context_.get();
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const RedisCommand& cmd : commands) {
        argv.clear();
        lengths.clear();
        for (const std::string& a : cmd) {
            argv.push_back(a.data());
            lengths.push_back(a.size());
        }
        // This only adds the command to hiredis's output buffer, copying the arguments, so both
        // arrays can be reused for the next command. The first redisGetReply below writes the
        // whole buffer out.
        if (redisAppendCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lengths.data()) != REDIS_OK)
            return false;
    }
    // An earlier try may have left part of its replies here; clearing keeps reply i matched to
    // command i.
    replies.clear();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        void* raw = nullptr;
        if (redisGetReply(c, &raw) != REDIS_OK || raw == nullptr) return false;
        std::unique_ptr<redisReply, void (*)(void*)> reply(static_cast<redisReply*>(raw), freeReplyObject);
        replies.push_back(copyReply(reply.get()));
    }
    return true;
}

std::vector<RedisReply> RedisConnection::pipeline(const std::vector<RedisCommand>& commands) {
    std::vector<RedisReply> replies;
    if (commands.empty()) return replies;
    const auto deadline = std::chrono::steady_clock::now() + options_.retryFor;
    auto pause = std::chrono::milliseconds(20);
    // A promotion this connection has not met yet: it moves before sending.
    if (primary_) {
        const RedisAddress now = primary_->current();
        if (now.host != address_.host || now.port != address_.port) {
            // If this connect fails, context_ is null and the loop below treats it like any lost
            // connection.
            address_ = now;
            connect();
            if (context_) ++reconnects_;
        }
    }
    for (;;) {
        std::string why;
        if (tryPipeline(commands, replies)) {
            // A store that has just started answers every command with
            // LOADING until its append-only file is read back: wait for it.
            // A replica refuses writes with READONLY (nothing was written):
            // the primary has moved, and is asked for again.
            bool loading = false, readOnly = false;
            // One such reply is enough to send the whole batch again, including commands that
            // already succeeded, so each command must bear being run twice.
            for (const RedisReply& r : replies) {
                loading = loading || (r.isError() && r.text.rfind("LOADING", 0) == 0);
                readOnly = readOnly || (r.isError() && r.text.rfind("READONLY", 0) == 0);
            }
            // Without a source to ask, a READONLY reply goes back to the caller like any other
            // error reply.
            if (readOnly && primary_) {
                why = "it is a replica now";
                context_.reset();
            } else if (!loading) {
                return replies;
            } else {
                why = "it is still loading its data";
            }
        } else {
            // The reason is copied out before the reset, since errstr lives inside the context.
            why = context_ ? oneLine(context_->errstr) : "not connected";
            // What was sent is lost with the connection: a new one starts clean.
            context_.reset();
        }
        if (std::chrono::steady_clock::now() >= deadline)
            throw StoreError("lost the store at " + address_.url() + ": " + why);
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(500));
        // A store that is still loading keeps its connection, so only a dropped one is made again.
        // A failed connect here is met in the next round as "not connected", until the deadline
        // ends the loop.
        if (!context_) {
            if (primary_) address_ = primary_->after(address_);
            connect();
            if (context_) ++reconnects_;
        }
    }
}

void waitForStore(const RedisAddress& address, std::chrono::milliseconds limit,
                  const std::function<void(const std::string&)>& say) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool said = false;
    // Comes back only while time is left, otherwise throws. Just the first reason is passed to
    // `say`; later rounds wait silently, even if the reason changes.
    auto wait = [&](const std::string& why) {
        if (!said && say) say("waiting for the store at " + address.url() + ": " + why);
        said = true;
        if (std::chrono::steady_clock::now() >= deadline)
            throw StoreError("cannot reach the store at " + address.url());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    for (;;) {
        // Each round opens a fresh connection, and the smart pointer frees it on `continue`,
        // return and throw alike.
        std::unique_ptr<redisContext, void (*)(redisContext*)> c(
            redisConnectWithTimeout(address.host.c_str(), address.port, timevalOf(std::chrono::milliseconds(1000))),
            redisFree);
        if (!c || c->err != 0) {
            wait("not reachable yet");
            continue;
        }
        // Bounds the PING: a listener that accepts but stays silent gives a null reply after about
        // 2 s instead of blocking for good.
        redisSetTimeout(c.get(), timevalOf(std::chrono::milliseconds(2000)));
        std::unique_ptr<redisReply, void (*)(void*)> reply(static_cast<redisReply*>(redisCommand(c.get(), "PING")),
                                                           freeReplyObject);
        if (!reply)
            // Something listens there but does not speak the store's
            // protocol (or says nothing at all): waiting will not help.
            throw StoreError("the server at " + address.url() + " is not a Redis server (" + oneLine(c->errstr) + ")");
        // Only LOADING prolongs the wait; any other reply, another error included, shows that a
        // Redis server is answering.
        if (reply->type == REDIS_REPLY_ERROR && std::string_view(reply->str, reply->len).rfind("LOADING", 0) == 0) {
            wait("it is still loading its data");
            continue;
        }
        return;
    }
}

// One command yields exactly one reply when pipeline() returns, so front() is there to take.
RedisReply RedisConnection::command(const RedisCommand& args) { return std::move(pipeline({args}).front()); }

std::string expectText(const RedisReply& reply, const std::string& what) {
    if (reply.type == RedisReply::Type::String || reply.type == RedisReply::Type::Status) return reply.text;
    if (reply.isError()) throw StoreError(what + ": the store says " + oneLine(reply.text.c_str()));
    throw StoreError(what + ": the store gave no text");
}

// Text is not converted: a string reply holding "5" throws just as a nil one does.
long long expectInteger(const RedisReply& reply, const std::string& what) {
    if (reply.type == RedisReply::Type::Integer) return reply.integer;
    if (reply.isError()) throw StoreError(what + ": the store says " + oneLine(reply.text.c_str()));
    throw StoreError(what + ": the store gave no number");
}

}  // namespace vorx::store
