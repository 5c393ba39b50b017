#include "platform/message_box.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace Platform {
namespace {

class SilentSink : public MessageSink {
public:
    int show(const char*, const char*, MessageIcon) override { return MESSAGE_OK; }
};

MessageSink& defaultSink()
{
    static SilentSink sink;
    return sink;
}

std::atomic<MessageSink*>& installedSink()
{
    static std::atomic<MessageSink*> sink{nullptr};
    return sink;
}

std::mutex& stderrMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace

int RecordingMessageSink::show(const char* caption, const char* text, MessageIcon icon)
{
    messages.push_back({caption ? caption : "", text ? text : "", icon});
    return MESSAGE_OK;
}

MessageSink* setMessageSink(MessageSink* sink)
{
    return installedSink().exchange(sink);
}

int showMessageBox(const char* caption, const char* text, MessageIcon icon, const char* note)
{
    caption = caption ? caption : "";
    text = text ? text : "";
    {
        std::lock_guard<std::mutex> lock(stderrMutex());
        if (note && *note)
            std::fprintf(stderr, "[%s] %s (%s)\n", caption, text, note);
        else
            std::fprintf(stderr, "[%s] %s\n", caption, text);
        std::fflush(stderr);
    }
    MessageSink* sink = installedSink().load();
    return (sink ? *sink : defaultSink()).show(caption, text, icon);
}

}  // namespace Platform
