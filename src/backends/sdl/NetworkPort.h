// The CAOS network port: a TCP port on the loopback interface that runs CAOS sent by local tools.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

/// Listens on 127.0.0.1 and serves requests when polled, on the caller's thread, without ever
/// waiting: each `service` call takes what has arrived on the open connections and moves them on,
/// so a slow or silent peer costs the engine nothing but its place in the list. A request is the
/// text a peer sends until it ends with "rscr\n" or the peer stops sending; the reply is what the
/// runner makes of it, after which the connection is closed.
class NetworkPort {
public:
    /// Turns a request's CAOS text into the reply; must not throw.
    using Runner = std::function<std::string(const std::string&)>;

    /// How long a connection may go without progress before it is closed: without a byte of its
    /// request arriving (counted from the accept, then from the last byte), or without the peer
    /// taking a byte of its reply (counted from when it was made, then from the last byte taken).
    /// A peer that stops sending or reading must not hold a place forever, while one that reads
    /// a long reply, or sends a long request, steadily gets all of it however long that takes.
    static constexpr std::chrono::milliseconds defaultTimeLimit{3000};
    /// Requests beyond this size are closed unanswered.
    static constexpr size_t defaultSizeLimit = 16 * 1024 * 1024;
    /// Connections taken from the backlog in one `service` call; the rest wait for the next.
    static constexpr int connectionsPerService = 16;
    /// Connections kept open at once; one accepted beyond them is closed at once, unanswered.
    static constexpr size_t maxOpenConnections = 256;
    /// The time one `service` call spends on the port before it leaves the rest for the next
    /// call; a request that is complete is always run to its end, even past it.
    static constexpr std::chrono::microseconds serviceBudget{2000};

    /// `log` receives the console lines about refused and dropped peers.
    NetworkPort(Runner runner, std::ostream& log);
    ~NetworkPort();
    NetworkPort(const NetworkPort&) = delete;
    NetworkPort& operator=(const NetworkPort&) = delete;

    /// Listens on the first free port from `first` to `last` and gives its number; throws
    /// `creaturesException` "Failed to open a port to listen on." when none is free.
    int open(int first = 20001, int last = 20050);
    /// Stops listening and closes the open connections unanswered.
    void close();
    bool isOpen() const { return listener != -1; }
    /// The port listened on, or -1.
    int port() const { return listeningPort; }
    /// The connections accepted and not yet closed.
    size_t openConnections() const { return connections.size(); }

    /// Accepts the connections that are waiting and moves every open one on as far as it can
    /// without waiting: reads what has arrived, runs a complete request, sends what the peer
    /// takes of the reply, and closes the finished and the timed-out.
    void service();

    std::chrono::milliseconds timeLimit = defaultTimeLimit;
    size_t sizeLimit = defaultSizeLimit;

private:
    /// One accepted connection and how far it has got.
    struct Connection {
        int socket = -1;
        /// When the connection is closed unless more of its request arrives, or, once it is
        /// answered, unless the peer takes more of its reply.
        std::chrono::steady_clock::time_point deadline;
        /// The request so far.
        std::string request;
        /// The reply, once the request has run, and how much of it the peer has taken.
        bool answered = false;
        std::string reply;
        size_t sent = 0;
    };

    enum class Reading { waiting, complete, oversized };
    enum class Sending { waiting, done, failed };

    /// Takes the waiting connections from the backlog, refusing strangers.
    void acceptWaiting(std::chrono::steady_clock::time_point budgetEnd);
    /// Moves `connection` on, given what poll saw on it; false when it is finished and its
    /// socket closed.
    bool advance(Connection& connection, short events, std::chrono::steady_clock::time_point budgetEnd);
    /// Reads what has arrived of the request.
    Reading readRequest(Connection& connection, std::chrono::steady_clock::time_point budgetEnd);
    /// Sends what the peer takes of the reply.
    Sending sendReply(Connection& connection);
    /// Announces the end of the reply, reads what has arrived without waiting and closes.
    void finish(Connection& connection);

    Runner runner;
    std::ostream& log;
    int listener = -1;
    int listeningPort = -1;
    /// The open connections, the one to visit first in the next call at the front.
    std::vector<Connection> connections;
};
