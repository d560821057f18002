// The online protocol's readers from fuzzed frames, the client's messages
// (read by the server) and the server's (read by every client): a message,
// which written again reads back the same, or one error line, never a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "online/messages.h"

using namespace vorx::online;

namespace {

// Aborts through std::abort rather than assert, so a broken rule still stops the fuzzer in a build
// with NDEBUG, and the input that caused it is kept.
void check(bool ok) {
    if (!ok) std::abort();
}

// Message appears in no parameter, so each call must name it; the other types are deduced from the
// arguments.
template <typename Message, typename Read, typename Write, typename Same>
void roundTrip(std::string_view frame, std::size_t limit, Read read, Write write, Same same) {
    MessageRead<Message> r = read(frame);
    if (!r.message) {
        // A refusal must explain itself: some text, on one line, of at most 399 bytes. The return
        // ends this round trip only.
        check(!r.error.empty() && r.error.find('\n') == std::string::npos && r.error.size() < 400);
        return;
    }
    check(r.error.empty());
    std::string again = write(*r.message);
    // The rewritten text may differ from the frame and even be longer, but by no more than 64
    // bytes past the limit.
    check(!again.empty() && again.size() <= limit + 64);
    MessageRead<Message> back = read(again);
    // Must come before the next line, which dereferences back.message.
    check(back.message.has_value());
    check(same(*r.message, *back.message));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view frame(reinterpret_cast<const char*>(data), size);
    // Both readers get the same bytes, so a frame refused here is still tried as a server message
    // below.
    roundTrip<ClientMessage>(frame, kMaxFrameBytes, readClientMessage, writeClientMessage,
                             [](const ClientMessage& a, const ClientMessage& b) {
                                 // A field left out of this comparison could change in the round
                                 // trip unnoticed, so a new message field belongs here too.
                                 return a.type == b.type && a.version == b.version && a.seed == b.seed &&
                                        a.listed == b.listed &&
                                        a.room == b.room && a.seat == b.seat && a.watch == b.watch &&
                                        a.token == b.token && a.key == b.key && a.at == b.at && a.n == b.n &&
                                        a.digest == b.digest && a.text == b.text;
                             });
    roundTrip<ServerMessage>(frame, kMaxServerFrameBytes, readServerMessage, writeServerMessage,
                             [](const ServerMessage& a, const ServerMessage& b) {
                                 return a.type == b.type && a.version == b.version && a.room == b.room &&
                                        a.link == b.link &&
                                        a.token == b.token && a.seat == b.seat && a.seed == b.seed &&
                                        a.keys == b.keys && a.n == b.n && a.at == b.at && a.key == b.key &&
                                        a.asked == b.asked && a.seats.size() == b.seats.size() &&
                                        a.watchers == b.watchers && a.name == b.name && a.text == b.text &&
                                        a.reason == b.reason;
                             });
    return 0;
}
