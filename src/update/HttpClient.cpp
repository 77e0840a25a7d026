/*
 * Wraps libcurl's multi interface in a blocking, plain-HTTP GET API: a session owns one multi
 * handle and the user agent, a connection checks and stores host and port, and a request builds an
 * easy handle on the session's multi handle. Send, QueryDataAvailable and Read each drive libcurl
 * on the calling thread until their own condition holds, while a write callback collects body
 * bytes into a pending buffer that reads consume. Calls go Open, Send, any number of reads, then
 * Close, with the session outliving its requests.
 */
#include "update/HttpClient.h"

#include "platform/CodePage.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace kmjpk {
namespace {

// A server that sends more than this for one file is not sending a release.
constexpr uint64_t kMaxBodyBytes = uint64_t(1) << 30;
constexpr int kConnectTimeoutSeconds = 30;
// A transfer slower than one byte a second for a minute has stalled.
constexpr long kStallSeconds = 60;

// Accepts letters, digits, '.', '-' and '_' up to 253 characters, so a bracketed IPv6 address or a
// name carrying a port or path is refused.
bool IsHostName(const std::string& host)
{
    if (host.empty() || host.size() > 253)
        return false;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

struct HttpSession::State
{
    CURLM* multi = nullptr;
    std::string agent;
};

HttpSession::HttpSession() = default;

HttpSession::~HttpSession()
{
    Close();
}

bool HttpSession::Open(const std::u16string& agent, int& error)
{
    Close();
    // Initialised once per process; the cached result means a failed global init fails every later
    // Open too.
    static const CURLcode globalInit = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (globalInit != CURLE_OK) {
        error = globalInit;
        return false;
    }
    auto state = std::make_unique<State>();
    state->multi = curl_multi_init();
    if (!state->multi) {
        error = CURLE_FAILED_INIT;
        return false;
    }
    state->agent = Utf16ToUtf8(agent);
    m_state = std::move(state);
    error = 0;
    return true;
}

void HttpSession::Close()
{
    if (m_state && m_state->multi)
        curl_multi_cleanup(m_state->multi);
    m_state.reset();
}

bool HttpSession::IsOpen() const
{
    return m_state != nullptr;
}

bool HttpConnection::Connect(HttpSession& session, const std::string& host, int port, int& error)
{
    // Cleared first, so a failed call leaves no session recorded from an earlier one.
    m_session = nullptr;
    if (!session.IsOpen()) {
        error = CURLE_FAILED_INIT;
        return false;
    }
    if (!IsHostName(host) || port < 1 || port > 65535) {
        error = CURLE_URL_MALFORMAT;
        return false;
    }
    m_session = &session;
    m_host = host;
    m_port = port;
    error = 0;
    return true;
}

struct HttpRequest::State
{
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool added = false;
    // Set by the blank line that ends a final header block, one with status 200 or higher.
    bool headersDone = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    long lastStatus = 0;
    // Counts every body byte ever delivered, for the size cap; pending holds those not yet read,
    // from pendingPos on.
    uint64_t received = 0;
    std::string pending;
    size_t pendingPos = 0;

    size_t Pending() const { return pending.size() - pendingPos; }

    // Lets libcurl work until `enough` holds or the transfer is over.
    void Drive(const std::function<bool()>& enough)
    {
        while (!enough() && !done) {
            int running = 0;
            CURLMcode mc = curl_multi_perform(multi, &running);
            int left = 0;
            // Drains every completed message; only the one for this easy handle ends this request.
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                    done = true;
                    result = msg->data.result;
                }
            }
            // A multi-interface failure without a completion message ends the request as a receive
            // error.
            if (mc != CURLM_OK && !done) {
                done = true;
                result = CURLE_RECV_ERROR;
            }
            if (enough() || done)
                break;
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        auto* state = static_cast<State*>(self);
        size_t n = size * count;
        std::string_view line(data, n);
        if (line.substr(0, 5) == "HTTP/") {
            size_t blank = line.find(' ');
            // For "HTTP/1.1 200 OK" the first blank is at 8, so the three characters from 9 give
            // 200; a status line without a blank gives 0.
            state->lastStatus = blank == std::string_view::npos
                                    ? 0
                                    : std::atol(std::string(line.substr(blank + 1, 3)).c_str());
        } else if (line == "\r\n" || line == "\n") {
            // An interim block such as 100 Continue ends below 200 and is skipped; a redirect
            // status still ends the headers, since redirects are not followed.
            if (state->lastStatus >= 200)
                state->headersDone = true;
        }
        return n;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self)
    {
        auto* state = static_cast<State*>(self);
        size_t n = size * count;
        state->received += n;
        // Libcurl then ends the transfer with CURLE_WRITE_ERROR, which Drive records as the
        // result.
        if (state->received > kMaxBodyBytes)
            return 0; // aborts the transfer
        // The buffer is emptied only once every byte was read; a partly read buffer keeps growing.
        if (state->pendingPos > 0 && state->pendingPos == state->pending.size()) {
            state->pending.clear();
            state->pendingPos = 0;
        }
        state->pending.append(data, n);
        return n;
    }
};

HttpRequest::HttpRequest() = default;

HttpRequest::~HttpRequest()
{
    Close();
}

bool HttpRequest::Open(HttpConnection& connection, const std::string& path, int& error)
{
    Close();
    if (!connection.IsOpen() || !connection.m_session->IsOpen() || path.empty() || path[0] != '/') {
        error = CURLE_URL_MALFORMAT;
        return false;
    }
    auto state = std::make_unique<State>();
    state->multi = connection.m_session->m_state->multi;
    state->easy = curl_easy_init();
    if (!state->easy) {
        error = CURLE_OUT_OF_MEMORY;
        return false;
    }
    std::string url = "http://" + connection.m_host + ":" + std::to_string(connection.m_port) + path;
    CURL* e = state->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, connection.m_session->m_state->agent.c_str());
    // Redirects come back to Send as their status instead of being followed, and only plain http
    // is allowed.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(kConnectTimeoutSeconds));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    // Always the server's current file, never a cached copy.
    state->headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    state->headers = curl_slist_append(state->headers, "Pragma: no-cache");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, state->headers);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &State::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, state.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &State::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, state.get());
    m_state = std::move(state);
    error = 0;
    return true;
}

bool HttpRequest::Send(int& error)
{
    if (!m_state || m_state->added) {
        error = CURLE_FAILED_INIT;
        return false;
    }
    State& s = *m_state;
    if (curl_multi_add_handle(s.multi, s.easy) != CURLM_OK) {
        error = CURLE_FAILED_INIT;
        return false;
    }
    s.added = true;
    s.Drive([&s] { return s.headersDone; });
    // Fails when the transfer broke off, or is still running, before the headers finished; a
    // transfer that completed cleanly still goes on to the status check.
    if (!s.headersDone && (s.result != CURLE_OK || !s.done)) {
        error = s.result != CURLE_OK ? s.result : CURLE_GOT_NOTHING;
        return false;
    }
    long status = 0;
    curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        // Here `error` holds the HTTP status, such as 404, rather than a libcurl code.
        error = static_cast<int>(status);
        return false;
    }
    error = 0;
    return true;
}

bool HttpRequest::ContentLength(uint64_t& length) const
{
    if (!m_state || !m_state->added)
        return false;
    curl_off_t value = -1;
    // Libcurl gives -1 when the server sent no length, as with a chunked body, and that counts as
    // unknown.
    if (curl_easy_getinfo(m_state->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &value) != CURLE_OK || value < 0)
        return false;
    length = static_cast<uint64_t>(value);
    return true;
}

bool HttpRequest::QueryDataAvailable(uint32_t& bytes)
{
    bytes = 0;
    if (!m_state || !m_state->added)
        return false;
    State& s = *m_state;
    s.Drive([&s] { return s.Pending() > 0; });
    // True with 0 bytes is the clean end of the body; false means it broke off with nothing left
    // to read.
    if (s.Pending() == 0 && s.result != CURLE_OK)
        return false;
    bytes = static_cast<uint32_t>(std::min<size_t>(s.Pending(), UINT32_MAX));
    return true;
}

bool HttpRequest::Read(void* buffer, uint32_t size, uint32_t& read)
{
    read = 0;
    if (!m_state || !m_state->added)
        return false;
    State& s = *m_state;
    s.Drive([&s, size] { return s.Pending() >= size; });
    // A short read marks the end of the body; when the transfer broke off
    // that end is not the real one.
    if (s.Pending() < size && s.result != CURLE_OK)
        return false;
    size_t n = std::min<size_t>(size, s.Pending());
    std::memcpy(buffer, s.pending.data() + s.pendingPos, n);
    s.pendingPos += n;
    read = static_cast<uint32_t>(n);
    return true;
}

void HttpRequest::Close()
{
    if (!m_state)
        return;
    // The easy handle leaves the multi handle before it is cleaned up, and the header list is
    // freed only after the easy handle that used it.
    if (m_state->added)
        curl_multi_remove_handle(m_state->multi, m_state->easy);
    if (m_state->easy)
        curl_easy_cleanup(m_state->easy);
    if (m_state->headers)
        curl_slist_free_all(m_state->headers);
    m_state.reset();
}

} // namespace kmjpk
