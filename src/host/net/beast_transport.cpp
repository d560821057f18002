#include "host/net/beast_transport.h"

#include <thread>

namespace vorx {

BeastTransport::BeastTransport(std::string host, std::uint16_t port, bool idleOnLine, const LineSecurity& security)
    : host_(std::move(host)), port_(port), idleOnLine_(idleOnLine), client_(security) {}

void BeastTransport::connect() {
    try {
        client_.connect(host_, port_, std::chrono::seconds(2));
        problem_.clear();
    } catch (const UntrustedServer& e) {
        // Another attempt would meet the same certificate.
        throw online::LineError(e.what());
    } catch (const NetError& e) {
        // Closed: the online host tries again after a pause.
        problem_ = e.what();
    }
}

online::Transport::State BeastTransport::state() const {
    // Frames that came before the line closed are still handed over.
    return client_.connected() || !arrived_.empty() ? State::Open : State::Closed;
}

void BeastTransport::send(const std::string& frame) {
    if (!client_.connected()) return;
    try {
        client_.send(frame);
    } catch (const NetError&) {
    }
}

std::optional<std::string> BeastTransport::receive() {
    if (!arrived_.empty()) {
        std::string f = std::move(arrived_.front());
        arrived_.pop_front();
        return f;
    }
    return client_.receive(std::chrono::milliseconds(0));
}

void BeastTransport::idle(Host& inner, const Screen& screen) {
    if (!idleOnLine_) {
        Transport::idle(inner, screen);
        return;
    }
    if (!client_.connected()) {
        // Nothing to wait on: the pause before the next attempt is the
        // online host's.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
    }
    if (auto f = client_.receive(std::chrono::milliseconds(10))) arrived_.push_back(std::move(*f));
}

}  // namespace vorx
