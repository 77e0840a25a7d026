#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the update tests: serves fixed
// files by path from a thread of its own, one connection at a time, and
// closes each connection after its response. Every socket operation has a
// timeout, so a test never hangs on it.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kmjpk::test {

class LocalHttpServer
{
  public:
    struct File
    {
        std::string body;
        // Without Content-Length the body ends when the connection closes.
        bool sendLength = true;
        // Bytes left out at the end while Content-Length announces all.
        size_t cutShort = 0;
        // Sent in pieces of this size with a pause after each (0 = at once).
        size_t pieceBytes = 0;
        int pauseMs = 0;
    };

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int Port() const { return m_port; }
    void Serve(const std::string& path, File file);
    void Serve(const std::string& path, const std::string& body) { Serve(path, File{body}); }
    void Remove(const std::string& path);
    // Paths asked for, in order.
    std::vector<std::string> Requests() const;

    // A port on 127.0.0.1 on which nothing listens.
    static int UnusedPort();

  private:
    void Loop();
    void Handle(int client);

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::map<std::string, File> m_files;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

} // namespace kmjpk::test
