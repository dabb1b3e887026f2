// The CAOS network port: a TCP port on the loopback interface that runs CAOS sent by local tools.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

/// Listens on 127.0.0.1 and serves requests when polled, on the caller's thread. A request is
/// the text a peer sends until it ends with "rscr\n" or the peer stops sending; the reply is
/// what the runner makes of it, after which the connection is closed.
class NetworkPort {
public:
    /// Turns a request's CAOS text into the reply; must not throw.
    using Runner = std::function<std::string(const std::string&)>;

    /// How long one request may take to arrive, and its reply to leave, before the connection
    /// is closed unanswered: a peer that never ends its request must not hold the engine.
    static constexpr std::chrono::milliseconds defaultTimeLimit{3000};
    /// Requests beyond this size are closed unanswered.
    static constexpr size_t defaultSizeLimit = 16 * 1024 * 1024;
    /// Connections served in one `service` call; the rest wait for the next.
    static constexpr int connectionsPerService = 16;

    /// `log` receives the console lines about refused and dropped peers.
    NetworkPort(Runner runner, std::ostream& log);
    ~NetworkPort();
    NetworkPort(const NetworkPort&) = delete;
    NetworkPort& operator=(const NetworkPort&) = delete;

    /// Listens on the first free port from `first` to `last` and gives its number; throws
    /// `creaturesException` "Failed to open a port to listen on." when none is free.
    int open(int first = 20001, int last = 20050);
    void close();
    bool isOpen() const { return listener != -1; }
    /// The port listened on, or -1.
    int port() const { return listeningPort; }

    /// Serves the connections that are waiting, without waiting for new ones.
    void service();

    std::chrono::milliseconds timeLimit = defaultTimeLimit;
    size_t sizeLimit = defaultSizeLimit;

private:
    /// Reads one request and answers it; the connection is closed by the caller.
    void serve(int connection);
    /// The request text, or false when the peer overran the time or size limit.
    bool readRequest(int connection, std::chrono::steady_clock::time_point deadline, std::string& request);
    void sendReply(int connection, const std::string& reply, std::chrono::steady_clock::time_point deadline);

    Runner runner;
    std::ostream& log;
    int listener = -1;
    int listeningPort = -1;
};
