#include "host/web/web_transport.h"

#include <emscripten/websocket.h>

#include "host/web/page_bridge.h"
#include "online/messages.h"

namespace vorx {

namespace {

// A plain request to the server, to learn whether it can be reached
// without opening a socket: 0 while it is under way, 1 when the server
// answered (whatever it said), 2 when it could not be reached. The end of
// the request ends the game's idle wait.
EM_JS(int, vorx_probe_start, (const char* url), {
    var probes = Module.vorxProbes = Module.vorxProbes || {next: 1, state: {}, abort: {}};
    var id = probes.next++;
    probes.state[id] = 0;
    var abort = typeof AbortController !== 'undefined' ? new AbortController() : null;
    probes.abort[id] = abort;
    fetch(UTF8ToString(url), {cache: 'no-store', credentials: 'omit', signal: abort ? abort.signal : undefined})
        .then(function () { return 1; }, function () { return 2; })
        .then(function (state) {
            if (!(id in probes.state)) return;
            probes.state[id] = state;
            if (Module.vorxPage) Module.vorxPage.wake();
        });
    return id;
});
EM_JS(int, vorx_probe_state, (int id), {
    var probes = Module.vorxProbes;
    return probes && id in probes.state ? probes.state[id] : 2;
});
EM_JS(void, vorx_probe_end, (int id), {
    var probes = Module.vorxProbes;
    if (!probes || !(id in probes.state)) return;
    if (probes.state[id] === 0 && probes.abort[id]) probes.abort[id].abort();
    delete probes.state[id];
    delete probes.abort[id];
});

// The server's health address beside its socket's: ws://HOST/ws is asked
// as http://HOST/health.
std::string probeUrl(const std::string& socketUrl) {
    std::string url = socketUrl;
    if (url.rfind("wss://", 0) == 0) url = "https://" + url.substr(6);
    else if (url.rfind("ws://", 0) == 0) url = "http://" + url.substr(5);
    const std::size_t ws = url.rfind("/ws");
    if (ws != std::string::npos && ws + 3 == url.size()) url = url.substr(0, ws) + "/health";
    return url;
}

EM_BOOL onOpen(int, const EmscriptenWebSocketOpenEvent*, void* line) {
    static_cast<WebTransport*>(line)->opened();
    return EM_TRUE;
}

EM_BOOL onMessage(int, const EmscriptenWebSocketMessageEvent* e, void* line) {
    // The server speaks text frames only, and never longer than its limit;
    // anything else is dropped here, before any reader.
    if (e->isText && e->numBytes > 0 && e->numBytes - 1 <= online::kMaxServerFrameBytes)
        static_cast<WebTransport*>(line)->arrived(
            std::string(reinterpret_cast<const char*>(e->data), e->numBytes - 1));
    return EM_TRUE;
}

EM_BOOL onClose(int, const EmscriptenWebSocketCloseEvent*, void* line) {
    static_cast<WebTransport*>(line)->closed();
    return EM_TRUE;
}

EM_BOOL onError(int, const EmscriptenWebSocketErrorEvent*, void* line) {
    // An error only marks the line closed; the handle is kept until drop() frees it.
    static_cast<WebTransport*>(line)->closed();
    return EM_TRUE;
}

}  // namespace

WebTransport::WebTransport(std::string url) : url_(std::move(url)), probeUrl_(probeUrl(url_)) {}

void WebTransport::opened() {
    state_ = State::Open;
    opened_ = true;
    failures_ = 0;
    vorx_page_wake();
}

void WebTransport::arrived(std::string frame) {
    inbox_.push_back(std::move(frame));
    vorx_page_wake();
}

void WebTransport::closed() {
    state_ = State::Closed;
    vorx_page_wake();
}

// A delay of no time shows the screen (and hands the browser control now
// and then); the wait itself is the page's, which a key or a frame ends, so
// that the key typed at a wait is played before the next frame is drawn
// rather than at the next hundredth of a second.
void WebTransport::idle(Host& inner, const Screen& screen) {
    inner.waitDelay(0.0, screen);
    vorx_page_wait_input(10.0);
}

WebTransport::~WebTransport() { drop(); }

// The browser's socket is let go here, never inside one of its own events.
void WebTransport::drop() {
    state_ = State::Closed;
    if (socket_ > 0) {
        emscripten_websocket_close(socket_, 1000, "");
        emscripten_websocket_delete(socket_);
    }
    socket_ = 0;
    if (probe_ > 0) vorx_probe_end(probe_);
    probe_ = 0;
}

// A browser holds back the new sockets of a page whose sockets keep failing
// (by seconds each, once there have been a few dozen in a couple of
// minutes), and every try on a cut line fails: after a try that never
// opened, a plain request asks whether the server answers, and only then is
// a socket tried, so that the line is back as soon as the network is.
void WebTransport::connect() {
    if (tried_ && !opened_) ++failures_;
    drop();
    tried_ = true;
    opened_ = false;
    state_ = State::Connecting;
    if (failures_ > 0) {
        probe_ = vorx_probe_start(probeUrl_.c_str());
        probeStarted_ = vorx_page_now();
        return;
    }
    openSocket();
}

void WebTransport::advanceProbe() {
    if (probe_ <= 0) return;
    const int answer = vorx_probe_state(probe_);
    if (answer == 0) {
        // A request costs the browser nothing to try again: one that hangs
        // (a cut network drops its first packet) is asked afresh every
        // second, so the network's return is seen within about a second.
        if (vorx_page_now() - probeStarted_ > kProbeMs) {
            vorx_probe_end(probe_);
            probe_ = vorx_probe_start(probeUrl_.c_str());
            probeStarted_ = vorx_page_now();
        }
        return;
    }
    vorx_probe_end(probe_);
    probe_ = 0;
    if (answer == 1) openSocket();
    else state_ = State::Closed;
}

void WebTransport::openSocket() {
    state_ = State::Closed;
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url_.c_str();
    attributes.protocols = nullptr;
    int socket = emscripten_websocket_new(&attributes);
    if (socket <= 0) return;  // stays closed: tried again later
    socket_ = socket;
    state_ = State::Connecting;
    emscripten_websocket_set_onopen_callback(socket_, this, onOpen);
    emscripten_websocket_set_onmessage_callback(socket_, this, onMessage);
    emscripten_websocket_set_onclose_callback(socket_, this, onClose);
    emscripten_websocket_set_onerror_callback(socket_, this, onError);
}

void WebTransport::send(const std::string& frame) {
    // A frame sent while the line is not open is discarded, not queued.
    if (state_ != State::Open) return;
    emscripten_websocket_send_utf8_text(socket_, frame.c_str());
}

std::optional<std::string> WebTransport::receive() {
    advanceProbe();
    if (inbox_.empty()) return std::nullopt;
    std::string frame = std::move(inbox_.front());
    inbox_.pop_front();
    return frame;
}

}  // namespace vorx
