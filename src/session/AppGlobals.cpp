/*
 * Function-local static: built on the first call and shared by every later call.
 */
#include "session/AppGlobals.h"

namespace kmjpk {

AppGlobals& Globals()
{
    static AppGlobals g;
    return g;
}

} // namespace kmjpk
