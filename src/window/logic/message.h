// message.h - a box the window shows, as its logic decides it: the text
// and the kind, which the window turns into the toolkit's icon and buttons.
#ifndef WINDOW_LOGIC_MESSAGE_H
#define WINDOW_LOGIC_MESSAGE_H

#include <string>

enum class MessageKind {
    Plain,       // Ok, no icon
    Information, // Ok, information icon
    Warning,     // Ok, warning icon
    Error,       // Ok, error icon
};

struct Message {
    std::string text; // UTF-8
    MessageKind kind;
};

#endif // WINDOW_LOGIC_MESSAGE_H
