#pragma once
// A loopback port held by a socket that never listens: a connection to it is
// refused, and no other program can take the port while the object lives.
// SilentListener: a loopback port that accepts connections (the system
// completes them) and never sends a byte.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {

struct ClosedPort {
    int fd = -1;
    int port = 0;  // 0 when no port could be held
    ClosedPort() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~ClosedPort() {
        if (fd >= 0) ::close(fd);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
};

struct SilentListener : ClosedPort {
    SilentListener() {
        if (port > 0 && ::listen(fd, 8) != 0) port = 0;
    }
};

}  // namespace test_support
