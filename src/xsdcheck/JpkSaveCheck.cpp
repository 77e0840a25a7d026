#include "xsdcheck/JpkSaveCheck.h"

#include "jpk/JpkDocumentWriter.h"
#include "jpk/JpkFile.h"
#include "platform/CodePage.h"
#include "xsdcheck/EmbeddedSchemas.h"
#include "xsdcheck/JpkSchemaCheck.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kmjpk {

namespace {

// Bytes queued between the writer and the validation: the writer waits when
// the validation is this far behind, so memory stays flat.
constexpr size_t kMaxQueued = 8u << 20;
// Bytes looked at to tell the document kind from the root's namespace.
constexpr size_t kHeadBytes = 4096;

// One document's validation on its own thread, fed by the writer's device.
class StreamCheck
{
  public:
    StreamCheck() = default;
    ~StreamCheck() { Cancel(); }
    StreamCheck(const StreamCheck&) = delete;
    StreamCheck& operator=(const StreamCheck&) = delete;

    // From the writer: the bytes just written to the file.
    void Feed(const char* data, size_t size)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_ended)
            return;
        m_fed += size;
        if (m_consumerDone)
            return; // the verdict is in; the rest is not needed
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
        if (m_queued >= kMaxQueued) {
            m_writerWaiting = true;
            m_spaceFree.wait(lock,
                             [this] { return m_queued <= kMaxQueued / 2 || m_consumerDone || m_cancelled; });
            m_writerWaiting = false;
        }
        if (m_consumerDone || m_cancelled)
            return;
        m_chunks.emplace_back(data, size);
        m_queued += size;
        m_dataReady.notify_one();
    }

    // The file is complete: waits for the verdict. False when there is none
    // for `kind` (no bytes, another kind, cancelled).
    bool Finish(JpkSchemaKind kind, uint64_t fileSize, bool& valid, std::vector<SchemaProblem>& problems,
                bool& more)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
            m_dataReady.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
        if (!m_haveVerdict || m_kind != kind || m_fed != fileSize)
            return false;
        valid = m_valid;
        problems = m_problems;
        more = m_more;
        return true;
    }

    // The document was dropped: stops the validation without a verdict.
    void Cancel()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
            m_cancelled = true;
            m_chunks.clear();
            m_queued = 0;
            m_dataReady.notify_all();
            m_spaceFree.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

  private:
    // libxml2's read callback on the validation thread: waits for bytes.
    static int Read(void* context, char* buffer, int len)
    {
        auto* self = static_cast<StreamCheck*>(context);
        std::unique_lock<std::mutex> lock(self->m_mutex);
        self->m_dataReady.wait(lock, [self] { return !self->m_chunks.empty() || self->m_ended; });
        if (self->m_cancelled)
            return -1;
        size_t given = 0;
        while (given < static_cast<size_t>(len) && !self->m_chunks.empty()) {
            std::string& front = self->m_chunks.front();
            size_t n = std::min(front.size() - self->m_frontOffset, static_cast<size_t>(len) - given);
            std::memcpy(buffer + given, front.data() + self->m_frontOffset, n);
            given += n;
            self->m_frontOffset += n;
            if (self->m_frontOffset == front.size()) {
                self->m_queued -= front.size();
                self->m_chunks.pop_front();
                self->m_frontOffset = 0;
            }
        }
        // Wake a waiting writer once half the queue is free, not after every
        // read: each wake-up costs a trip through the scheduler.
        if (self->m_writerWaiting && self->m_queued <= kMaxQueued / 2)
            self->m_spaceFree.notify_all();
        return static_cast<int>(given);
    }

    // The kind the document declares: the namespace of one of the
    // documents in its first bytes.
    bool DetectKind()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_dataReady.wait(lock, [this] { return m_queued >= kHeadBytes || m_ended; });
        if (m_cancelled)
            return false;
        std::string head;
        for (const std::string& c : m_chunks) {
            head.append(c, 0, std::min(c.size(), kHeadBytes - head.size()));
            if (head.size() >= kHeadBytes)
                break;
        }
        for (JpkSchemaKind k : kAllJpkSchemaKinds) {
            if (head.find(std::string("\"") + JpkSchemaNamespace(k) + "\"") != std::string::npos) {
                m_kind = k;
                return true;
            }
        }
        return false;
    }

    void Run()
    {
        if (DetectKind()) {
            std::vector<SchemaProblem> problems;
            bool more = false;
            bool valid = CheckJpkInput(m_kind, Read, this, problems, kDefaultShownProblems, &more);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_cancelled) {
                m_haveVerdict = true;
                m_valid = valid;
                m_problems = std::move(problems);
                m_more = more;
            }
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_consumerDone = true;
        m_chunks.clear();
        m_queued = 0;
        m_spaceFree.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_dataReady;
    std::condition_variable m_spaceFree;
    std::deque<std::string> m_chunks;
    size_t m_frontOffset = 0;
    size_t m_queued = 0;
    uint64_t m_fed = 0;
    bool m_ended = false;
    bool m_cancelled = false;
    bool m_consumerDone = false;
    bool m_writerWaiting = false;
    std::thread m_thread;

    JpkSchemaKind m_kind = JpkSchemaKind::V7m1;
    bool m_haveVerdict = false;
    bool m_valid = false;
    bool m_more = false;
    std::vector<SchemaProblem> m_problems;
};

// The validation of the document being written. The commands write one
// document at a time; a new device replaces (and cancels) an unfinished one.
std::mutex g_streamMutex;
std::shared_ptr<StreamCheck> g_stream;
JpkSaveCheckStats g_stats;
JpkInvalidDocumentDecision g_decide; // empty: ask the person

void SetCurrentStream(std::shared_ptr<StreamCheck> stream)
{
    std::shared_ptr<StreamCheck> old;
    {
        std::lock_guard<std::mutex> lock(g_streamMutex);
        old = std::move(g_stream);
        g_stream = std::move(stream);
    }
    if (old)
        old->Cancel();
}

std::shared_ptr<StreamCheck> TakeCurrentStream()
{
    std::lock_guard<std::mutex> lock(g_streamMutex);
    return std::move(g_stream);
}

// The writer's file, handing each written byte to the validation as well.
class CheckingJpkFile : public JpkFile
{
  public:
    CheckingJpkFile() : m_stream(std::make_shared<StreamCheck>()) { SetCurrentStream(m_stream); }
    ~CheckingJpkFile() override
    {
        // A document dropped before its pre-save check: nothing to wait for.
        m_stream->Cancel();
    }

  protected:
    int64_t RawWrite(const void* data, uint32_t count) override
    {
        int64_t written = JpkFile::RawWrite(data, count);
        if (written > 0)
            m_stream->Feed(static_cast<const char*>(data), static_cast<size_t>(written));
        return written;
    }

  private:
    std::shared_ptr<StreamCheck> m_stream;
};

JpkSchemaKind SchemaKindOf(JpkDocumentKind kind)
{
    switch (kind) {
    case JpkDocumentKind::V7m1:
        return JpkSchemaKind::V7m1;
    case JpkDocumentKind::Vat2:
        return JpkSchemaKind::Vat2;
    case JpkDocumentKind::Vat3:
        return JpkSchemaKind::Vat3;
    case JpkDocumentKind::Fa3:
        return JpkSchemaKind::Fa3;
    case JpkDocumentKind::V7m2:
        return JpkSchemaKind::V7m2;
    case JpkDocumentKind::V7m3:
        return JpkSchemaKind::V7m3;
    case JpkDocumentKind::Fa4:
        return JpkSchemaKind::Fa4;
    }
    return JpkSchemaKind::V7m1;
}

bool PreSaveCheck(JpkDocumentKind documentKind, const std::u16string& tempPath, WindowHandle owner)
{
    const JpkSchemaKind kind = SchemaKindOf(documentKind);
    const std::string path = Utf16ToUtf8(tempPath);
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);

    bool valid = false;
    bool more = false;
    std::vector<SchemaProblem> problems;
    std::shared_ptr<StreamCheck> stream = TakeCurrentStream();
    if (stream && !ec && stream->Finish(kind, size, valid, problems, more)) {
        std::lock_guard<std::mutex> lock(g_streamMutex);
        ++g_stats.streamed;
    } else {
        if (stream)
            stream->Cancel();
        valid = CheckJpkFile(kind, path, problems, kDefaultShownProblems, &more);
        std::lock_guard<std::mutex> lock(g_streamMutex);
        ++g_stats.fromFile;
    }
    if (valid)
        return true;
    JpkInvalidDocumentDecision decide;
    {
        std::lock_guard<std::mutex> lock(g_streamMutex);
        decide = g_decide;
    }
    return decide ? decide(kind, problems, more, owner) : AskToSaveInvalid(kind, problems, more, owner);
}

} // namespace

void InstallJpkSchemaCheck(JpkInvalidDocumentDecision decide)
{
    {
        std::lock_guard<std::mutex> lock(g_streamMutex);
        g_decide = std::move(decide);
    }
    {
        // libxml2 is set up here, on the installing thread, before any
        // validation thread uses it.
        SchemaLock lock;
    }
    SetJpkDeviceFactory([] { return std::unique_ptr<JpkFile>(new CheckingJpkFile()); });
    SetJpkPreSaveCheck(PreSaveCheck);
}

void UninstallJpkSchemaCheck()
{
    SetJpkDeviceFactory({});
    SetJpkPreSaveCheck({});
    SetCurrentStream(nullptr);
    std::lock_guard<std::mutex> lock(g_streamMutex);
    g_decide = nullptr;
}

JpkSaveCheckStats GetJpkSaveCheckStats()
{
    std::lock_guard<std::mutex> lock(g_streamMutex);
    return g_stats;
}

void ResetJpkSaveCheckStats()
{
    std::lock_guard<std::mutex> lock(g_streamMutex);
    g_stats = JpkSaveCheckStats();
}

} // namespace kmjpk
