// The CAOS network port over POSIX sockets, bound to the loopback interface only.
#include "backends/sdl/NetworkPort.h"

#include "fileformats/creaturesException.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fmt/format.h>
#include <netinet/in.h>
#include <ostream>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using std::chrono::steady_clock;

namespace {

constexpr std::string_view endOfRequest = "rscr\n";

} // namespace

NetworkPort::NetworkPort(Runner runner, std::ostream& log) : runner(std::move(runner)), log(log) {}

NetworkPort::~NetworkPort() {
    close();
}

int NetworkPort::open(int first, int last) {
    close();
    for (int candidate = first; candidate <= last; candidate++) {
        int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s == -1)
            continue;
        // A port left in TIME_WAIT by the previous run can be taken again at once; a port that
        // another program listens on still cannot.
        int on = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Only programs on this machine may send scripts, so the port is not reachable from
        // any other interface.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(candidate));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(s, SOMAXCONN) == 0) {
            listener = s;
            listeningPort = candidate;
            return candidate;
        }
        ::close(s);
    }
    throw creaturesException("Failed to open a port to listen on.");
}

void NetworkPort::close() {
    if (listener != -1)
        ::close(listener);
    listener = -1;
    listeningPort = -1;
    for (Connection& connection : connections)
        ::close(connection.socket);
    connections.clear();
}

void NetworkPort::service() {
    if (listener == -1)
        return;
    auto budgetEnd = steady_clock::now() + serviceBudget;
    acceptWaiting(budgetEnd);
    if (connections.empty())
        return;

    // One look at every connection tells which have something to read, or room to send, so the
    // silent ones cost no call of their own.
    std::vector<pollfd> entries(connections.size());
    for (size_t i = 0; i < connections.size(); i++)
        entries[i] = pollfd{connections[i].socket, short(connections[i].answered ? POLLOUT : POLLIN), 0};
    if (poll(entries.data(), entries.size(), 0) < 0)
        for (pollfd& entry : entries)
            entry.revents = 0; // interrupted: this pass only checks the deadlines

    // Every call moves at least one connection on, however little budget the accepting left.
    size_t stoppedAt = connections.size();
    for (size_t i = 0; i < connections.size(); i++) {
        if (i > 0 && steady_clock::now() >= budgetEnd) {
            stoppedAt = i;
            break;
        }
        if (!advance(connections[i], entries[i].revents, budgetEnd))
            connections[i].socket = -1;
    }
    // The connections this call did not reach come first in the next, so that none waits on
    // the others for ever; the closed ones leave.
    std::rotate(connections.begin(), connections.begin() + std::ptrdiff_t(stoppedAt), connections.end());
    std::erase_if(connections, [](const Connection& connection) { return connection.socket == -1; });
}

void NetworkPort::acceptWaiting(steady_clock::time_point budgetEnd) {
    for (int taken = 0; taken < connectionsPerService; taken++) {
        if (taken > 0 && steady_clock::now() >= budgetEnd)
            return;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int connection =
            accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection == -1) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // nothing pending (or the listener failed): try again next pass
        }
        if (peer.sin_family != AF_INET || peer.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) {
            const auto* ip = reinterpret_cast<const uint8_t*>(&peer.sin_addr.s_addr);
            log << fmt::format("Someone tried connecting via non-localhost address! IP: {}.{}.{}.{}", ip[0],
                               ip[1], ip[2], ip[3])
                << std::endl;
            ::close(connection);
            continue;
        }
        // Past the limit a peer is turned away at once rather than left in the backlog, where it
        // would wait for nothing and keep newer peers behind it.
        if (connections.size() >= maxOpenConnections) {
            ::close(connection);
            continue;
        }
        Connection accepted;
        accepted.socket = connection;
        accepted.deadline = steady_clock::now() + timeLimit;
        connections.push_back(std::move(accepted));
    }
}

bool NetworkPort::advance(Connection& connection, short events, steady_clock::time_point budgetEnd) {
    if (!connection.answered) {
        bool complete = false;
        if (events != 0) {
            switch (readRequest(connection, budgetEnd)) {
            case Reading::waiting: break;
            case Reading::complete: complete = true; break;
            case Reading::oversized:
                log << fmt::format("Warning: CAOS request longer than {} bytes, connection closed.",
                                   sizeLimit)
                    << std::endl;
                ::close(connection.socket);
                return false;
            }
        }
        if (!complete) {
            if (steady_clock::now() < connection.deadline)
                return true;
            log << fmt::format("Warning: no more of the CAOS request within {} ms, connection closed "
                               "after {} bytes.",
                               timeLimit.count(), connection.request.size())
                << std::endl;
            ::close(connection.socket);
            return false;
        }
        connection.reply = runner(connection.request);
        connection.answered = true;
        connection.request = std::string();
        connection.deadline = steady_clock::now() + timeLimit;
        // The socket usually has room for the reply at once, so it is sent without waiting for
        // the next call.
        events = POLLOUT;
    }

    if (events != 0) {
        switch (sendReply(connection)) {
        case Sending::waiting: break;
        case Sending::done: finish(connection); return false;
        case Sending::failed: ::close(connection.socket); return false;
        }
    }
    if (steady_clock::now() < connection.deadline)
        return true;
    // A peer that has stopped taking its reply loses the rest of it.
    log << fmt::format("Warning: nothing more of the CAOS reply taken within {} ms, connection closed after "
                       "{} of {} bytes.",
                       timeLimit.count(), connection.sent, connection.reply.size())
        << std::endl;
    ::close(connection.socket);
    return false;
}

NetworkPort::Reading NetworkPort::readRequest(Connection& connection, steady_clock::time_point budgetEnd) {
    std::string& request = connection.request;
    char buffer[4096];
    for (bool first = true;; first = false) {
        // A peer that keeps sending must not keep the call: what is left is read next time.
        if (!first && steady_clock::now() >= budgetEnd)
            return Reading::waiting;
        ssize_t got = recv(connection.socket, buffer, sizeof buffer, 0);
        if (got == 0)
            return Reading::complete; // the peer stopped sending: what came so far is the request
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return Reading::waiting;
            return Reading::complete; // the connection failed: what came so far is the request
        }
        connection.deadline = steady_clock::now() + timeLimit;
        // The request ends at the first "rscr\n"; anything sent after it is not part of it. The
        // search starts far enough back to find an end sequence split across two reads.
        size_t searchFrom =
            request.size() >= endOfRequest.size() - 1 ? request.size() - (endOfRequest.size() - 1) : 0;
        request.append(buffer, size_t(got));
        size_t end = request.find(endOfRequest, searchFrom);
        if (end != std::string::npos) {
            request.resize(end + endOfRequest.size());
            return Reading::complete;
        }
        if (request.size() > sizeLimit)
            return Reading::oversized;
    }
}

NetworkPort::Sending NetworkPort::sendReply(Connection& connection) {
    const std::string& reply = connection.reply;
    while (connection.sent < reply.size()) {
        // MSG_NOSIGNAL: a peer that has gone away only misses its reply; it must not end the engine.
        ssize_t n = send(connection.socket, reply.data() + connection.sent, reply.size() - connection.sent,
                         MSG_NOSIGNAL);
        if (n > 0) {
            connection.sent += size_t(n);
            connection.deadline = steady_clock::now() + timeLimit;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Sending::waiting;
        return Sending::failed;
    }
    return Sending::done;
}

void NetworkPort::finish(Connection& connection) {
    // Closing a socket with unread input resets the connection, which can discard the reply
    // before the peer reads it; so the end of sending is announced and what has arrived is read.
    shutdown(connection.socket, SHUT_WR);
    char buffer[4096];
    size_t drained = 0;
    while (drained < sizeLimit) {
        ssize_t n = recv(connection.socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        drained += size_t(n);
    }
    ::close(connection.socket);
}
