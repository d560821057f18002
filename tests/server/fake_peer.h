#pragma once
// A stand-in for a client's connection as a room and the server see it:
// what it was sent, as JSON, and why it was closed.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/peer.h"

namespace vorx::server {

class FakePeer : public Peer {
public:
    explicit FakePeer(std::string address = "127.0.0.1") : address_(std::move(address)) {}
    void send(std::string message) override { sent.push_back(nlohmann::json::parse(message)); }
    void closeWith(const std::string& reason) override { closedWith = reason; }
    const std::string& address() const override { return address_; }
    const std::string& linkBase() const override { return base_; }

    // The messages of one type sent so far.
    std::vector<nlohmann::json> of(const std::string& type) const {
        std::vector<nlohmann::json> out;
        for (const nlohmann::json& m : sent)
            if (m["type"] == type) out.push_back(m);
        return out;
    }
    std::vector<nlohmann::json> sent;
    std::string closedWith;

private:
    std::string address_, base_ = "http://127.0.0.1:9/";
};

}  // namespace vorx::server
