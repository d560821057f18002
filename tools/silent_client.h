#pragma once
// A WebSocket client that sends and never reads: what a hostile client
// does to make the server hold what it cannot deliver. Its receive buffer
// is made small so that the server's sends back up at once. For tests and
// benchmarks against a server on loopback only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vorx::tools {

class SilentClient {
public:
    explicit SilentClient(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) throw std::runtime_error("no socket");
        int small = 4096;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        timeval wait{2, 0};  // a send never blocks a test for long
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd_);
            throw std::runtime_error("cannot connect");
        }
        writeAll("GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                 "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                 "Sec-WebSocket-Version: 13\r\n\r\n");
        // The handshake's answer, one byte at a time so that no frame
        // after it is read.
        std::string answer;
        char c;
        while (answer.find("\r\n\r\n") == std::string::npos && answer.size() < 4096 && ::read(fd_, &c, 1) == 1)
            answer.push_back(c);
        if (answer.rfind("HTTP/1.1 101", 0) != 0) {
            ::close(fd_);
            throw std::runtime_error("the server refused the WebSocket: " + answer.substr(0, answer.find('\r')));
        }
    }
    ~SilentClient() { ::close(fd_); }
    SilentClient(const SilentClient&) = delete;
    SilentClient& operator=(const SilentClient&) = delete;

    // One text frame, masked as a client's must be; false once the server
    // has closed the connection.
    bool send(const std::string& text) {
        std::string frame(1, '\x81');
        const std::size_t n = text.size();
        if (n < 126) {
            frame += static_cast<char>(0x80 | n);
        } else {
            frame += static_cast<char>(0x80 | 126);
            frame += static_cast<char>(n >> 8);
            frame += static_cast<char>(n & 0xff);
        }
        const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
        frame.append(reinterpret_cast<const char*>(mask), 4);
        for (std::size_t i = 0; i < n; ++i) frame += static_cast<char>(text[i] ^ mask[i % 4]);
        return writeAll(frame);
    }

private:
    bool writeAll(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t w = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (w <= 0) return false;
            done += static_cast<std::size_t>(w);
        }
        return true;
    }
    int fd_ = -1;
};

}  // namespace vorx::tools
