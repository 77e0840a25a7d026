#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace kmjpk::test {
namespace {

void SetTimeouts(int fd)
{
    // Five-second receive and send limits make a stalled client fail recv or send instead of
    // blocking the server thread.
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool SendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE,
        // which would end the test process.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        // Zero or an error stops the send; a partial write advances the pointer and sends the
        // rest.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int BindLoopback(int& port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back into port.
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("bind failed");
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

} // namespace

LocalHttpServer::LocalHttpServer()
{
    m_listen = BindLoopback(m_port);
    if (::listen(m_listen, 8) != 0)
        throw std::runtime_error("listen failed");
    m_thread = std::thread([this] { Loop(); });
}

LocalHttpServer::~LocalHttpServer()
{
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
}

int LocalHttpServer::UnusedPort()
{
    int port = 0;
    int fd = BindLoopback(port);
    ::close(fd); // bound but never listening: connections are refused
    return port;
}

void LocalHttpServer::Serve(const std::string& path, File file)
{
    std::lock_guard lock(m_mutex);
    m_files[path] = std::move(file);
}

void LocalHttpServer::Remove(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_files.erase(path);
}

std::vector<std::string> LocalHttpServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LocalHttpServer::Loop()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        // The 50 ms timeout bounds how long the destructor waits for the loop to see m_stop.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0)
            continue;
        SetTimeouts(client);
        Handle(client);
        ::close(client);
    }
}

void LocalHttpServer::Handle(int client)
{
    std::string request;
    char buf[4096];
    // Reads until the blank line that ends the headers, or until 64 KiB have arrived; any body is
    // ignored. A client that closes or times out before then gets no response.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        request.append(buf, static_cast<size_t>(n));
    }
    std::string path;
    size_t sp1 = request.find(' ');
    // The path is the text between the first two spaces. For example, "GET /vorere/version.txt
    // HTTP/1.1" gives "/vorere/version.txt". A line without two spaces leaves the path empty, and
    // the empty path is still recorded.
    size_t sp2 = sp1 == std::string::npos ? sp1 : request.find(' ', sp1 + 1);
    if (sp2 != std::string::npos)
        path = request.substr(sp1 + 1, sp2 - sp1 - 1);
    File file;
    bool found = false;
    {
        std::lock_guard lock(m_mutex);
        // Every request is logged, whether it is found or not.
        m_requests.push_back(path);
        auto it = m_files.find(path);
        if (it != m_files.end()) {
            // The file is copied under the lock, so a Serve or Remove from the test thread cannot
            // change a body while it is being sent.
            file = it->second;
            found = true;
        }
    }
    if (!found) {
        static const std::string notFound =
            "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\n"
            "Not Found";
        SendAll(client, notFound.data(), notFound.size());
        return;
    }
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
    if (file.sendLength)
        head += "Content-Length: " + std::to_string(file.body.size()) + "\r\n";
    head += "\r\n";
    if (!SendAll(client, head.data(), head.size()))
        return;
    // cutShort leaves bytes out while Content-Length still announces the whole body. For example,
    // 5000 bytes with cutShort 1000 sends 4000. The min keeps the subtraction from wrapping when
    // cutShort exceeds the size.
    size_t total = file.body.size() - std::min(file.cutShort, file.body.size());
    // With pieceBytes 0 the whole body goes out in one piece.
    size_t piece = file.pieceBytes ? file.pieceBytes : total;
    // m_stop is checked between pieces, so a paced send ends when the server is destroyed.
    for (size_t pos = 0; pos < total && !m_stop; pos += piece) {
        if (!SendAll(client, file.body.data() + pos, std::min(piece, total - pos)))
            return; // the client went away
        if (file.pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(file.pauseMs));
    }
}

} // namespace kmjpk::test
