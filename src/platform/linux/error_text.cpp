// SPDX-License-Identifier: GPL-3.0-or-later
#include "error_text.h"

#include <string.h>

namespace tovalin {

std::string ErrnoText(int errorNumber)
{
    char buffer[256];
    // The GNU strerror_r returns the message, which may or may not live in the buffer.
    return ::strerror_r(errorNumber, buffer, sizeof buffer);
}

} // namespace tovalin
