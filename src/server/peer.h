#pragma once
// One connection as a room sees it: a client it can send messages to and
// close, and the address it came from. The connections implement it; tests
// stand in with their own.

#include <string>

#include "online/messages.h"

namespace vorx::server {

class Peer {
public:
    virtual ~Peer() = default;
    // Queues one message (a JSON object's text); safe from any thread.
    virtual void send(std::string message) = 0;
    // Sends an error with `reason`, then closes the connection.
    virtual void closeWith(const std::string& reason) = 0;
    // Tells the client the server is restarting and closes the line: it
    // connects again, keeps the key it has not seen come back and sends it
    // again. What a store that could not keep a key (or a room served
    // elsewhere now) says, never a refusal.
    virtual void reconnect();
    virtual const std::string& address() const = 0;
    // "http://HOST:PORT/" as this client reached the server: room links
    // sent to it start so.
    virtual const std::string& linkBase() const = 0;
    // The protocol version the client said it speaks in its create or
    // join: the welcome is written in it, so an older client reads it.
    virtual int protocolVersion() const { return online::kProtocolVersion; }
};

}  // namespace vorx::server
