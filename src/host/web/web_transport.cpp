#include "host/web/web_transport.h"

#include <emscripten/websocket.h>

#include "host/web/page_bridge.h"
#include "online/messages.h"

namespace vorx {

namespace {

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
    static_cast<WebTransport*>(line)->closed();
    return EM_TRUE;
}

}  // namespace

WebTransport::WebTransport(std::string url) : url_(std::move(url)) {}

void WebTransport::opened() {
    state_ = State::Open;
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
}

void WebTransport::connect() {
    drop();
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
    if (state_ != State::Open) return;
    emscripten_websocket_send_utf8_text(socket_, frame.c_str());
}

std::optional<std::string> WebTransport::receive() {
    if (inbox_.empty()) return std::nullopt;
    std::string frame = std::move(inbox_.front());
    inbox_.pop_front();
    return frame;
}

}  // namespace vorx
