#pragma once
// WideBuffer: the growable array of fixed-size elements that holds every
// text the program assembles (XML documents, SQL statements, converted
// strings, resources) and every list of records read from the database.
//
// Observable behaviour: Count() elements of ElementSize() bytes, Size() =
// Count() x ElementSize(), new storage zero-filled, failures reported through
// the user interface ("KRLQ"). Storage may keep spare capacity behind the
// elements so that building a document of many small appends costs linear
// time; Size() never includes it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace kmjpk {

class WideBuffer
{
  public:
    WideBuffer() = default;
    // An empty buffer that will hold elements of `elementSize` bytes.
    explicit WideBuffer(uint16_t elementSize) : m_elementSize(elementSize) {}
    ~WideBuffer();
    WideBuffer(const WideBuffer&) = delete;
    WideBuffer& operator=(const WideBuffer&) = delete;
    WideBuffer(WideBuffer&& other) noexcept;
    WideBuffer& operator=(WideBuffer&& other) noexcept;

    // Storage, or nullptr while empty.
    uint8_t* Data() { return m_data; }
    const uint8_t* Data() const { return m_data; }
    uint32_t Size() const { return m_size; }
    uint16_t ElementSize() const { return m_elementSize; }
    void SetElementSize(uint16_t size) { m_elementSize = size; }
    bool Empty() const { return m_size == 0; }

    int32_t Count() const;
    // Pointer to element `index`, or nullptr when outside the elements.
    void* At(int32_t index);
    const void* At(int32_t index) const;
    template <typename T> T* AtAs(int32_t index) { return static_cast<T*>(At(index)); }
    template <typename T> const T* AtAs(int32_t index) const { return static_cast<const T*>(At(index)); }

    bool Insert(int32_t index, const void* source, int32_t count);
    bool Append(const void* source, int32_t count) { return Insert(Count(), source, count); }
    bool Erase(int32_t index, int32_t count);
    void Release();

    // The content of a text buffer (element size 2) as a view.
    std::u16string_view Text() const;

  private:
    friend bool my_malloc(WideBuffer& buffer, uint16_t elementSize, int32_t count);
    friend bool my_realloc(WideBuffer& buffer, int32_t count);
    bool Reserve(uint64_t bytes);

    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
    uint16_t m_elementSize = 0;
};

// Frees the storage and sets the element size; then, unless count or element
// size is 0, obtains count elements of zero-filled storage. On failure shows
// "Cannot allocate memory (my_malloc) !\nbytes = %d" and leaves the buffer
// empty.
bool my_malloc(WideBuffer& buffer, uint16_t elementSize, int32_t count);
// Resizes to exactly `count` elements, zero-filling growth. count <= 0 or
// element size 0 empties the buffer. On failure shows "Cannot allocate
// memory (my_realloc)" and the buffer keeps its content.
bool my_realloc(WideBuffer& buffer, int32_t count);

void Release(WideBuffer& buffer);
int32_t Count(const WideBuffer& buffer);
// Appends a NUL-terminated text; with `terminator` also its NUL.
bool AppendText(const char16_t* text, WideBuffer& buffer, bool terminator);
bool AppendText(std::u16string_view text, WideBuffer& buffer);
bool CopyTo(const WideBuffer& source, WideBuffer& destination);

// Test hook: while set, an allocation of `bytes` fails when it returns true.
using AllocationFailureHook = std::function<bool(size_t bytes)>;
void SetAllocationFailureHook(AllocationFailureHook hook);

} // namespace kmjpk
