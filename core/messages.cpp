/*
 * Holds the message lines and appends each new one with tick 0.
 */
#include "core/messages.h"

namespace fw {

MessageLines Messages;

void AddMessage(const std::string& text, int c) { Messages.MessageList.push_back(ment{0, text, c}); }

}  // namespace fw
