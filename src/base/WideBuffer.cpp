/*
 * Implements WideBuffer storage on malloc-family calls. m_size counts the used bytes and
 * m_capacity the allocated ones. Only Reserve grows capacity geometrically; my_malloc allocates
 * exactly and zero-fills. Insert, Append and Erase resize through my_realloc, which zero-fills new
 * elements and reports failure through Ui(). A test hook can refuse any allocation before it is
 * attempted.
 */
#include "base/WideBuffer.h"

#include "base/Text.h"
#include "base/UserInterface.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace kmjpk {
namespace {

AllocationFailureHook g_failureHook;

// Consulted before each real allocation in Reserve and my_malloc. It refuses only when a hook is
// set and it returns true.
bool AllocationRefused(size_t bytes)
{
    return g_failureHook && g_failureHook(bytes);
}

void ShowAllocationFailure(const std::u16string& text)
{
    Ui().ShowMessage(nullptr, u"KRLQ", text, MessageIcon::Warning);
}

} // namespace

void SetAllocationFailureHook(AllocationFailureHook hook)
{
    g_failureHook = std::move(hook);
}

WideBuffer::~WideBuffer()
{
    std::free(m_data);
}

// The moved-from buffer is left empty with element size 0.
WideBuffer::WideBuffer(WideBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)), m_elementSize(std::exchange(other.m_elementSize, 0))
{
}

WideBuffer& WideBuffer::operator=(WideBuffer&& other) noexcept
{
    if (this != &other) {
        std::free(m_data);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_elementSize = std::exchange(other.m_elementSize, 0);
    }
    return *this;
}

int32_t WideBuffer::Count() const
{
    if (m_size == 0 || m_elementSize == 0)
        return 0;
    // Integer division: any partial trailing element is not counted.
    return static_cast<int32_t>(m_size / m_elementSize);
}

void* WideBuffer::At(int32_t index)
{
    return const_cast<void*>(std::as_const(*this).At(index));
}

const void* WideBuffer::At(int32_t index) const
{
    if (!m_data || m_size == 0 || index < 0)
        return nullptr;
    // The offset is computed in 64 bits so that a large index cannot wrap into range. Any offset
    // at or past m_size gives nullptr.
    const uint64_t offset = static_cast<uint64_t>(index) * m_elementSize;
    if (offset >= m_size)
        return nullptr;
    return m_data + offset;
}

bool WideBuffer::Reserve(uint64_t bytes)
{
    if (bytes <= m_capacity)
        return true;
    if (bytes > UINT32_MAX)
        return false;
    // Grow geometrically so that n appends cost O(n) copying in all.
    uint64_t capacity = m_capacity < 64 ? 64 : m_capacity;
    while (capacity < bytes)
        capacity += capacity / 2;
    if (capacity > UINT32_MAX)
        capacity = UINT32_MAX;
    // The hook sees the requested byte count, not the rounded capacity.
    if (AllocationRefused(static_cast<size_t>(bytes)))
        return false;
    void* p = std::realloc(m_data, static_cast<size_t>(capacity));
    // realloc leaves the old block intact on failure, so the content survives both attempts.
    if (!p) {
        // Retry with the exact size before giving up.
        capacity = bytes;
        p = std::realloc(m_data, static_cast<size_t>(capacity));
        if (!p)
            return false;
    }
    m_data = static_cast<uint8_t*>(p);
    m_capacity = static_cast<uint32_t>(capacity);
    return true;
}

bool my_malloc(WideBuffer& buffer, uint16_t elementSize, int32_t count)
{
    // The old content is discarded first, so on failure the buffer is empty but keeps the new
    // element size.
    std::free(buffer.m_data);
    buffer.m_data = nullptr;
    buffer.m_size = 0;
    buffer.m_capacity = 0;
    buffer.m_elementSize = elementSize;
    if (count <= 0 || elementSize == 0)
        return true;
    const uint64_t bytes = static_cast<uint64_t>(count) * elementSize;
    void* p = nullptr;
    if (bytes <= UINT32_MAX && !AllocationRefused(static_cast<size_t>(bytes)))
        p = std::calloc(1, static_cast<size_t>(bytes));
    if (!p) {
        ShowAllocationFailure(
            FormatText(u"Cannot allocate memory (my_malloc) !\nbytes = %d", static_cast<int>(bytes)));
        return false;
    }
    buffer.m_data = static_cast<uint8_t*>(p);
    buffer.m_size = static_cast<uint32_t>(bytes);
    buffer.m_capacity = static_cast<uint32_t>(bytes);
    return true;
}

bool my_realloc(WideBuffer& buffer, int32_t count)
{
    if (count <= 0 || buffer.m_elementSize == 0) {
        std::free(buffer.m_data);
        buffer.m_data = nullptr;
        buffer.m_size = 0;
        buffer.m_capacity = 0;
        return true;
    }
    const uint64_t bytes = static_cast<uint64_t>(count) * buffer.m_elementSize;
    // Only growth reallocates. Shrinking just lowers m_size and keeps the capacity. The memset
    // also clears bytes left over from an earlier shrink.
    if (bytes > buffer.m_size) {
        if (!buffer.Reserve(bytes)) {
            ShowAllocationFailure(u"Cannot allocate memory (my_realloc)");
            return false;
        }
        std::memset(buffer.m_data + buffer.m_size, 0, static_cast<size_t>(bytes - buffer.m_size));
    }
    buffer.m_size = static_cast<uint32_t>(bytes);
    return true;
}

bool WideBuffer::Insert(int32_t index, const void* source, int32_t count)
{
    if (!source || count < 0 || index < 0)
        return false;
    // index may equal Count(), which appends.
    if (static_cast<uint64_t>(index) * m_elementSize > m_size)
        return false;
    if (!m_data && m_elementSize == 0)
        return false;
    if (count == 0)
        return true;
    const size_t es = m_elementSize;
    // On an empty buffer the exact count is allocated in one step with my_malloc.
    if (m_size == 0 && index == 0) {
        if (!my_malloc(*this, m_elementSize, count))
            return false;
        std::memcpy(m_data, source, es * static_cast<size_t>(count));
        return true;
    }
    const int32_t oldCount = Count();
    // The source may lie inside this buffer; growth could move it.
    const uint8_t* src = static_cast<const uint8_t*>(source);
    // A source inside the buffer is recorded as an offset so it can be found again after realloc
    // moves the storage. If it lay in the shifted tail, it moves by count elements too.
    const bool inside = m_data && src >= m_data && src < m_data + m_capacity;
    const size_t srcOffset = inside ? static_cast<size_t>(src - m_data) : 0;
    if (!my_realloc(*this, oldCount + count))
        return false;
    if (inside)
        src = m_data + srcOffset;
    uint8_t* at = m_data + es * static_cast<size_t>(index);
    const size_t tail = es * static_cast<size_t>(oldCount - index);
    if (tail > 0) {
        std::memmove(at + es * static_cast<size_t>(count), at, tail);
        if (inside && src >= at)
            src += es * static_cast<size_t>(count);
    }
    std::memmove(at, src, es * static_cast<size_t>(count));
    return true;
}

bool WideBuffer::Erase(int32_t index, int32_t count)
{
    // An index at or past the end is refused. After that, a count of 0 succeeds and a negative
    // count fails.
    if (!m_data || m_size == 0 || index < 0 || index >= Count())
        return false;
    if (count <= 0)
        return count == 0;
    const int32_t total = Count();
    // The count is clipped to the elements that exist from index on, e.g. Erase(3, 10) on 5
    // elements removes 2.
    if (count > total - index)
        count = total - index;
    const size_t es = m_elementSize;
    uint8_t* at = m_data + es * static_cast<size_t>(index);
    const size_t tail = es * static_cast<size_t>(total - index - count);
    std::memmove(at, at + es * static_cast<size_t>(count), tail);
    // Shrinking to 0 elements frees the storage altogether.
    return my_realloc(*this, total - count);
}

void WideBuffer::Release()
{
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
    m_elementSize = 0;
}

std::u16string_view WideBuffer::Text() const
{
    if (m_elementSize != 2 || !m_data)
        return {};
    // The view covers the whole used size, including any stored NUL terminators.
    return {reinterpret_cast<const char16_t*>(m_data), m_size / 2};
}

void Release(WideBuffer& buffer)
{
    buffer.Release();
}

int32_t Count(const WideBuffer& buffer)
{
    return buffer.Count();
}

bool AppendText(const char16_t* text, WideBuffer& buffer, bool terminator)
{
    if (!text)
        return false;
    const size_t n = std::char_traits<char16_t>::length(text) + (terminator ? 1 : 0);
    return buffer.Append(text, static_cast<int32_t>(n));
}

bool AppendText(std::u16string_view text, WideBuffer& buffer)
{
    // An empty view may have a null data pointer; substituting u"" keeps Insert from refusing it
    // as a missing source.
    return buffer.Append(text.data() ? text.data() : u"", static_cast<int32_t>(text.size()));
}

bool CopyTo(const WideBuffer& source, WideBuffer& destination)
{
    if (&source == &destination)
        return true;
    if (source.Count() > 0) {
        // my_malloc gives the destination exactly the source's element size and count, so Size()
        // bytes can be copied.
        if (!my_malloc(destination, source.ElementSize(), source.Count()))
            return false;
        std::memcpy(destination.Data(), source.Data(), source.Size());
        return true;
    }
    // An empty source leaves the destination empty but with the source's element size.
    destination.Release();
    destination.SetElementSize(source.ElementSize());
    return true;
}

} // namespace kmjpk
