// A blocking TCP client for the network port tests, optionally bound to another loopback address.
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

/// Connects to 127.0.0.1:port from `from` (any address of 127.0.0.0/8 reaches the loopback
/// interface, so 127.0.0.2 stands for a peer that is not 127.0.0.1).
struct TestClient {
    int socket = -1;

    explicit TestClient(int port, const char* from = nullptr) {
        socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket == -1)
            throw std::runtime_error("socket");
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, from, &local.sin_addr);
            if (bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
                fail("bind");
        }
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(uint16_t(port));
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(socket, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0)
            fail("connect");
    }
    ~TestClient() {
        if (socket != -1)
            close(socket);
    }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    void send(const std::string& text) const {
        size_t sent = 0;
        while (sent < text.size()) {
            ssize_t n = ::send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += size_t(n);
        }
    }
    void stopSending() const { shutdown(socket, SHUT_WR); }

    /// True once the server has closed the connection and everything it sent has been read;
    /// does not wait and reads nothing.
    bool hasEnded() const {
        char byte;
        ssize_t n = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }

    /// Everything the server sends until it closes; gives up after `limit`.
    std::string readAll(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const {
        std::string text;
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd entry{socket, POLLIN, 0};
            if (left.count() <= 0 || poll(&entry, 1, int(left.count())) <= 0)
                return text + "<timed out>";
            char buffer[4096];
            ssize_t n = recv(socket, buffer, sizeof buffer, 0);
            if (n <= 0)
                return text;
            text.append(buffer, size_t(n));
        }
    }

private:
    [[noreturn]] void fail(const char* what) {
        close(socket);
        socket = -1;
        throw std::runtime_error(what);
    }
};
