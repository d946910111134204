// windowtexts.cpp - filling the window's texts.
#include "logic/windowtexts.h"

#include <stdarg.h>
#include <stdio.h>

#include <vector>

// Formats in two passes: the first measures, the second writes. A failed or empty result gives an
// empty string.
std::string TextF(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    // Measuring uses up its list, so args stays fresh for writing.
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) {
        va_end(args);
        return std::string();
    }
    std::vector<char> text((size_t)length + 1);
    vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    return std::string(text.data(), (size_t)length);
}
