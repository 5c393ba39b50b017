// gd_test_server --port P [--deny] [--silent] [--echo CHANNEL]... [--push CHANNEL TEXT]... [--seconds N]
// runs the test server on 127.0.0.1:P for N seconds (default 60, 1 to 3600)
// or until SIGINT or SIGTERM, and prints what happens to each
// connection and every message it receives. Either end sends each client
// the shutdown notice. --echo answers every message on CHANNEL with the same
// bytes and mode; --push sends TEXT (with its zero byte) on CHANNEL to each
// client as it connects, reliable and ordered: the client prints the texts
// of channel 3 in its console. A wrong argument is named with what it takes,
// and the exit code is 2.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "tools/gd_test_server.h"
#include "tools/tool_arguments.h"

namespace {

char const* const USAGE = "usage: gd_test_server --port P [--deny] [--silent] [--echo CHANNEL]... "
                          "[--push CHANNEL TEXT]... [--seconds N]";
// --echo answers only channels the server records.
constexpr ToolArguments::SRange ECHOED{"a channel", 0, TestServer::RECORDED_CHANNELS - 1};
constexpr ToolArguments::SRange PUSHED{"a channel", 0, 65535};

// Set by SIGINT and SIGTERM; the main loop then ends the server as the end
// of its seconds does.
volatile std::sig_atomic_t stopAsked = 0;

extern "C" void askStop(int)
{
    stopAsked = 1;
}

void printEvent(TestServer::SEvent const& event)
{
    CString const client = event.client.toString();
    switch (event.kind) {
    case TestServer::SEvent::Kind::Connected:
        std::printf("%s connected\n", client.c_str());
        break;
    case TestServer::SEvent::Kind::Dropped:
        std::printf("%s dropped (%s)\n", client.c_str(), Net::msg2str(event.reason));
        break;
    case TestServer::SEvent::Kind::ClientEvent:
        std::printf("%s socket event (%s)\n", client.c_str(), Net::msg2str(event.reason));
        break;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    TestServer::CTestServer server;
    unsigned long port = 0;
    unsigned long seconds = 60;
    ToolArguments::CArguments arguments("gd_test_server", argc, argv);
    while (arguments.next()) {
        unsigned long channel = 0;
        std::string text;
        if (arguments.is("--port")) {
            arguments.number(ToolArguments::PORT, port);
        } else if (arguments.is("--seconds")) {
            arguments.number(ToolArguments::SECONDS, seconds);
        } else if (arguments.is("--echo")) {
            if (arguments.number(ECHOED, channel))
                server.script(static_cast<unsigned short>(channel), [](TestServer::SMessage const& message) {
                    return std::vector<TestServer::SReply>{{message.channel, message.mode, message.bytes}};
                });
        } else if (arguments.is("--push")) {
            if (arguments.number(PUSHED, channel) && arguments.text("a text after its channel", text)) {
                std::vector<unsigned char> payload(text.begin(), text.end());
                payload.push_back(0);
                server.greet({static_cast<unsigned short>(channel), Net::MODE_RELIABLE_ORDERED, std::move(payload)});
            }
        } else if (arguments.is("--deny")) {
            server.deny(true);
        } else if (arguments.is("--silent")) {
            server.silence(true);
        } else {
            arguments.unknown();
        }
    }
    if (port == 0)
        arguments.missing("--port", ToolArguments::PORT);
    if (arguments.failed())
        return arguments.refused(USAGE);
    std::signal(SIGINT, askStop);
    std::signal(SIGTERM, askStop);
    if (!server.start(static_cast<unsigned short>(port))) {
        std::fprintf(stderr, "gd_test_server: cannot bind 127.0.0.1:%lu\n", port);
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u for %lu s\n", server.port, seconds);
    std::fflush(stdout);
    std::size_t shownEvents = 0;
    std::size_t shownRefusals = 0;
    std::size_t shownMessages = 0;
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end && !stopAsked) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto const events = server.events();
        for (; shownEvents < events.size(); ++shownEvents)
            printEvent(events[shownEvents]);
        auto const refusals = server.refusals();
        for (; shownRefusals < refusals.size(); ++shownRefusals)
            std::printf("%s refused\n", refusals[shownRefusals].toString().c_str());
        auto const messages = server.messages();
        for (; shownMessages < messages.size(); ++shownMessages) {
            auto const& message = messages[shownMessages];
            std::printf("%s channel %u mode %u: %zu bytes\n", message.client.toString().c_str(), message.channel,
                        message.mode, message.bytes.size());
        }
        std::fflush(stdout);
    }
    server.disconnect();
    return 0;
}
