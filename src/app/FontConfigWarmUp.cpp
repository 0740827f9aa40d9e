#include "app/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

// Qt's font database calls FcInit() itself when it first needs a font; once the configuration
// is loaded that call returns at once. Joined before the first window, so the two never load
// it side by side.
CFontConfigWarmUp::CFontConfigWarmUp() : m_thread([] { FcInit(); }) {}

void CFontConfigWarmUp::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
