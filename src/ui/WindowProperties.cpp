/*
 * Keeps window properties in one process-wide vector of (window, number, value) entries, searched
 * linearly in the order they were added. Each name is turned into its position in a fixed table
 * before use, so entries store a small number rather than the string.
 */
#include "ui/WindowProperties.h"

#include "base/Text.h"
#include "platform/CodePage.h"

#include <cstring>
#include <vector>

namespace kmjpk {
namespace {

struct PropertyEntry
{
    WindowHandle window;
    int number;
    PropertyValue value;
};

// Names and their numbers; the anchor names are reserved by the dialog
// layer and no window of this program sets them.
constexpr const char* kPropertyNames[] = {
    "MyProp",     "Anch_OrgW",   "Anch_OrgH",        "Anch_Left",   "Anch_Top",
    "Anch_Right", "Anch_Bottom", "Anch_OldProcProp", "SnStyleProp",
};

std::vector<PropertyEntry>& Store()
{
    static std::vector<PropertyEntry> entries;
    return entries;
}

// 1..9, or 0 after reporting an unknown name under `caption`.
int PropertyNumber(const char* name, const char16_t* caption)
{
    // "SnStyleProp", ninth in the table, gives 9; 0 is never a valid number, which lets callers
    // use it for failure.
    for (size_t i = 0; i < std::size(kPropertyNames); ++i) {
        if (std::strcmp(kPropertyNames[i], name) == 0)
            return static_cast<int>(i) + 1;
    }
    const std::u16string wideName = Utf8ToUtf16(name);
    // The message has no owner window and is shown before the caller returns its failure.
    Ui().ShowMessage(nullptr, caption, FormatText(u"Unknown window property: %s ...", wideName.c_str()),
                     MessageIcon::Warning);
    return 0;
}

} // namespace

bool SetWindowProperty(const char* name, WindowHandle window, PropertyValue value)
{
    // The null and empty checks come before the lookup, so these cases fail without a message.
    if (!window || !name || !*name)
        return false;
    const int number = PropertyNumber(name, u"My SetProp");
    if (number == 0)
        return false;
    // Appended without looking for an earlier entry, so a second set for the same pair sits hidden
    // behind the first.
    Store().push_back({window, number, value});
    return true;
}

PropertyValue GetWindowProperty(WindowHandle window, const char* name)
{
    if (!window || !name || !*name)
        return 0;
    const int number = PropertyNumber(name, u"My GetProp");
    if (number == 0)
        return 0;
    for (const PropertyEntry& e : Store()) {
        if (e.window == window && e.number == number)
            return e.value;
    }
    return 0;
}

PropertyValue RemoveWindowProperty(const char* name, WindowHandle window)
{
    if (!window || !name || !*name)
        return 0;
    const int number = PropertyNumber(name, u"My RemoveProp");
    if (number == 0)
        return 0;
    auto& entries = Store();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->window == window && it->number == number) {
            const PropertyValue value = it->value;
            // Erasing keeps the order of the rest, so the next duplicate becomes the first match.
            entries.erase(it);
            return value;
        }
    }
    return 0;
}

int WindowPropertyCount()
{
    return static_cast<int>(Store().size());
}

} // namespace kmjpk
