// message_log.h - collects what the device link library reports, for tests
// that check its messages.  Install RecordMessage with set_log_callback and
// clear g_messages in the test's set-up.
#ifndef TESTS_MESSAGE_LOG_H
#define TESTS_MESSAGE_LOG_H

#include <string>
#include <vector>

namespace testutil {

struct Message {
    int level;
    std::string text;
};

inline std::vector<Message> g_messages;

inline void RecordMessage(int level, const char *text)
{
    g_messages.push_back(Message{level, text});
}

// How many messages have exactly this level and text.
inline int CountMessages(int level, const std::string &text)
{
    int count = 0;
    for (const Message &m : g_messages)
        if (m.level == level && m.text == text)
            count++;
    return count;
}

} // namespace testutil

#endif
