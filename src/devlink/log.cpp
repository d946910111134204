/*
 * log.cpp - the library's one diagnostic channel: every message is
 * formatted here and handed, with its level, to a replaceable sink.  The
 * library never filters; the sink decides what is shown.
 */
#include <stdarg.h>
#include <stdio.h>

#include "devlink.h"

#define LOG_MESSAGE_MAX 1024 /* 1023 characters and the terminator */

static log_callback current_sink = default_log_sink;

void default_log_sink(int level, const char *text)
{
    fprintf(level < 0 ? stderr : stdout, "%s", text);
}

void set_log_callback(log_callback sink)
{
    current_sink = sink ? sink : default_log_sink;
}

void log_message(int level, const char *format, ...)
{
    char text[LOG_MESSAGE_MAX];
    va_list args;

    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    current_sink(level, text);
}
