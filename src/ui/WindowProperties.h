#pragma once
// Values tied to a window under one of a fixed set of names.
//
// A dialog keeps its state object under "MyProp"; a masked edit keeps itself
// under "MyProp" of its edit control and its effective style under
// "SnStyleProp", so neighbouring fields can read each other's style. The
// store is process-wide and used from the user-interface thread only.
// Entries are kept in the order they were set; setting a name twice keeps
// both, reading finds the first, removing uncovers the next. Whoever sets a
// property removes it before its window goes away.

#include "base/UserInterface.h"

#include <cstdint>

namespace kmjpk {

using PropertyValue = intptr_t;

// False without a message when the window or the name is missing or empty;
// a name outside the table shows "Unknown window property: %s ..." titled
// "My SetProp" and fails.
bool SetWindowProperty(const char* name, WindowHandle window, PropertyValue value);
// The first value set for the window and name, 0 when there is none (an
// unknown name is reported, titled "My GetProp").
PropertyValue GetWindowProperty(WindowHandle window, const char* name);
// Removes the first entry for the window and name and answers its value, 0
// when there is none (an unknown name is reported, titled "My RemoveProp").
PropertyValue RemoveWindowProperty(const char* name, WindowHandle window);

// Number of entries held, for tests and leak checks.
int WindowPropertyCount();

template <typename T> T* GetWindowObject(WindowHandle window)
{
    return reinterpret_cast<T*>(GetWindowProperty(window, "MyProp"));
}

} // namespace kmjpk
