// Message boxes: the only way library code shows text to the user.
//
// Every box goes to stderr. The installed sink decides what else happens: the
// default sink shows nothing more, the program installs one that opens a small
// X window when a display is reachable, and tests install a recorder. No sink
// may block a process that has no user in front of it.
#pragma once

#include <string>
#include <vector>

namespace Platform {

enum class MessageIcon { None, Error };

// The result every box returns: its only button is OK.
constexpr int MESSAGE_OK = 1;

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual int show(const char* caption, const char* text, MessageIcon icon) = 0;
};

// Keeps every box it is shown, for tests.
class RecordingMessageSink : public MessageSink {
public:
    struct Message {
        std::string caption;
        std::string text;
        MessageIcon icon;
    };

    int show(const char* caption, const char* text, MessageIcon icon) override;

    std::vector<Message> messages;
};

// Installs a sink (null restores the default) and returns the one it replaces.
MessageSink* setMessageSink(MessageSink* sink);

// Writes the box to stderr, then hands it to the installed sink. A non-empty
// `note` follows the text on the stderr line only, in parentheses: a cause
// for whoever reads the log, kept out of the box. On stderr every control but
// a line feed and a tab stands escaped (printableBytes), so no text a box
// shows acts on the terminal; the sink is given the texts as they are.
int showMessageBox(const char* caption, const char* text, MessageIcon icon = MessageIcon::None,
                   const char* note = nullptr);

// Scoped installation of a recorder, for tests.
class ScopedMessageRecorder {
public:
    ScopedMessageRecorder() : previous_(setMessageSink(&recorder)) {}
    ~ScopedMessageRecorder() { setMessageSink(previous_); }
    ScopedMessageRecorder(const ScopedMessageRecorder&) = delete;
    ScopedMessageRecorder& operator=(const ScopedMessageRecorder&) = delete;

    const std::vector<RecordingMessageSink::Message>& messages() const { return recorder.messages; }

    RecordingMessageSink recorder;

private:
    MessageSink* previous_;
};

}  // namespace Platform
