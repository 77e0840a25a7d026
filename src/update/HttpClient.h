#pragma once
// A small pull-style HTTP client over libcurl, shaped like the Internet
// calls the update was designed around: a session, a connection to one
// server, and per fetch a request that is sent, asked for its content
// length and read in pieces. Reads wait for data, so the caller decides
// when windows get their turn between them.
//
// Error codes are libcurl's (CURLcode); a response whose status is not 2xx
// fails Send with the status as its code, since its body is an error page
// and not the file asked for.

#include <cstdint>
#include <memory>
#include <string>

namespace kmjpk {

class HttpSession
{
  public:
    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Opens the session; `agent` is sent as the user agent. Proxies come from
    // the usual environment settings (http_proxy, no_proxy).
    bool Open(const std::u16string& agent, int& error);
    void Close();
    bool IsOpen() const;

  private:
    friend class HttpRequest;
    struct State;
    std::unique_ptr<State> m_state;
};

class HttpConnection
{
  public:
    // Ties the session to one server, port 80 unless told otherwise. Nothing
    // goes over the network yet; a host that cannot be a host name fails.
    bool Connect(HttpSession& session, const std::string& host, int port, int& error);
    void Close() { m_session = nullptr; }
    bool IsOpen() const { return m_session != nullptr; }

  private:
    friend class HttpRequest;
    HttpSession* m_session = nullptr;
    std::string m_host;
    int m_port = 80;
};

class HttpRequest
{
  public:
    HttpRequest();
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // A GET request for `path` on the connection: no cache, no redirects
    // followed, no cookies, no authentication.
    bool Open(HttpConnection& connection, const std::string& path, int& error);
    // Sends the request and waits for the response headers.
    bool Send(int& error);
    // The Content-Length of the response; false when it has none.
    bool ContentLength(uint64_t& length) const;
    // Bytes that can be read now without waiting, after waiting for at
    // least one unless the body has ended (then 0). False when the transfer
    // broke down and nothing is left.
    bool QueryDataAvailable(uint32_t& bytes);
    // Reads `size` bytes, fewer only at the end of the body. False when the
    // transfer broke down before `size` bytes could be read.
    bool Read(void* buffer, uint32_t size, uint32_t& read);
    void Close();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace kmjpk
