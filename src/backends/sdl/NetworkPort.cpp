// The CAOS network port over POSIX sockets, bound to the loopback interface only.
#include "backends/sdl/NetworkPort.h"

#include "fileformats/creaturesException.h"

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

/// Milliseconds left until `deadline`, rounded up so that the wait does not end early; at least 0.
int msLeft(steady_clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

/// Waits until the socket is ready for `events`; false when the deadline passed first.
bool waitFor(int socket, short events, steady_clock::time_point deadline) {
    for (;;) {
        int left = msLeft(deadline);
        if (left == 0)
            return false;
        pollfd entry{socket, events, 0};
        int ready = poll(&entry, 1, left);
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return true; // the read or write that follows reports the error
    }
}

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
}

void NetworkPort::service() {
    if (listener == -1)
        return;
    for (int served = 0; served < connectionsPerService; served++) {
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
        } else {
            serve(connection);
        }
        ::close(connection);
    }
}

void NetworkPort::serve(int connection) {
    std::string request;
    if (!readRequest(connection, steady_clock::now() + timeLimit, request))
        return;
    std::string reply = runner(request);
    sendReply(connection, reply, steady_clock::now() + timeLimit);
}

bool NetworkPort::readRequest(int connection, steady_clock::time_point deadline, std::string& request) {
    char buffer[4096];
    for (;;) {
        ssize_t got = recv(connection, buffer, sizeof buffer, 0);
        if (got == 0)
            return true; // the peer stopped sending: what came so far is the request
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return true;
            if (!waitFor(connection, POLLIN, deadline)) {
                log << fmt::format("Warning: no complete CAOS request within {} ms, connection closed.",
                                   timeLimit.count())
                    << std::endl;
                return false;
            }
            continue;
        }
        // The request ends at the first "rscr\n"; anything sent after it is not part of it. The
        // search starts far enough back to find an end sequence split across two reads.
        size_t searchFrom =
            request.size() >= endOfRequest.size() - 1 ? request.size() - (endOfRequest.size() - 1) : 0;
        request.append(buffer, size_t(got));
        size_t end = request.find(endOfRequest, searchFrom);
        if (end != std::string::npos) {
            request.resize(end + endOfRequest.size());
            return true;
        }
        if (request.size() > sizeLimit) {
            log << fmt::format("Warning: CAOS request longer than {} bytes, connection closed.", sizeLimit)
                << std::endl;
            return false;
        }
    }
}

void NetworkPort::sendReply(int connection, const std::string& reply, steady_clock::time_point deadline) {
    size_t sent = 0;
    while (sent < reply.size()) {
        // MSG_NOSIGNAL: a peer that has gone away only misses its reply; it must not end the engine.
        ssize_t n = send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(connection, POLLOUT, deadline))
            continue;
        return;
    }
    // Closing a socket with unread input resets the connection, which can discard the reply
    // before the peer reads it; so the end of sending is announced and what is left is read.
    shutdown(connection, SHUT_WR);
    char buffer[4096];
    size_t drained = 0;
    while (drained < sizeLimit) {
        ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        drained += size_t(n);
    }
}
