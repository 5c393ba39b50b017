/*
 * Writes each box to stderr with its controls escaped, then passes the unescaped texts to the
 * installed sink and returns that sink's result. The sink pointer is atomic and a mutex keeps the
 * stderr output of different threads apart.
 */
#include "platform/message_box.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/printable_bytes.h"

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
    // Created on first use, so a box shown during another file's static initialisation still finds
    // it.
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
    // The swap is one atomic step, so the caller gets exactly the sink it replaced and can put it
    // back later.
    return installedSink().exchange(sink);
}

int showMessageBox(const char* caption, const char* text, MessageIcon icon, const char* note)
{
    caption = caption ? caption : "";
    text = text ? text : "";
    {
        // A box may list a file's bytes; on the terminal its controls are
        // shown, not obeyed. The box itself is no terminal and keeps them.
        std::string const shownCaption = printableBytes(caption, LineBreaks::Kept);
        std::string const shownText = printableBytes(text, LineBreaks::Kept);
        std::string const shownNote = note ? printableBytes(note, LineBreaks::Kept) : std::string();
        // Released at the end of this block, before the sink runs, so a sink may itself show a box
        // without deadlocking here.
        std::lock_guard<std::mutex> lock(stderrMutex());
        if (!shownNote.empty())
            std::fprintf(stderr, "[%s] %s (%s)\n", shownCaption.c_str(), shownText.c_str(), shownNote.c_str());
        else
            std::fprintf(stderr, "[%s] %s\n", shownCaption.c_str(), shownText.c_str());
        std::fflush(stderr);
    }
    MessageSink* sink = installedSink().load();
    return (sink ? *sink : defaultSink()).show(caption, text, icon);
}

}  // namespace Platform
