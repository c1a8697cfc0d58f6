/*
 * Formats printf-style text through a 1024-byte stack buffer, cutting longer messages.
 */
#include "imageformats/imageresult.h"

#include <cstdarg>
#include <cstdio>

std::string formatMessage(const char *format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}
