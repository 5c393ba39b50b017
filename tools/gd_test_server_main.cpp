// gd_test_server --port P [--deny] [--silent] [--echo CHANNEL]... [--push CHANNEL TEXT]... [--seconds N]
// runs the test server on 127.0.0.1:P for at most N seconds (default 60, at
// most 3600) or until SIGINT or SIGTERM, and prints what happens to each
// connection and every message it receives. Either end sends each client
// the shutdown notice. --echo answers every message on CHANNEL with the same
// bytes and mode; --push sends TEXT (with its zero byte) on CHANNEL to each
// client as it connects, reliable and ordered: the client prints the texts
// of channel 3 in its console.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tools/gd_test_server.h"

namespace {

bool number(char const* text, unsigned long maximum, unsigned long& value)
{
    char* end = nullptr;
    value = std::strtoul(text, &end, 10);
    return text[0] != '\0' && *end == '\0' && value <= maximum;
}

int usage()
{
    std::fprintf(stderr, "usage: gd_test_server --port P [--deny] [--silent] [--echo CHANNEL]... "
                         "[--push CHANNEL TEXT]... [--seconds N]\n");
    return 2;
}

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
    for (int i = 1; i < argc; ++i) {
        std::string const option = argv[i];
        bool const hasValue = i + 1 < argc;
        unsigned long value = 0;
        if (option == "--port" && hasValue && number(argv[++i], 65535, value) && value != 0)
            port = value;
        else if (option == "--seconds" && hasValue && number(argv[++i], 3600, value))
            seconds = value;
        else if (option == "--echo" && hasValue && number(argv[++i], TestServer::RECORDED_CHANNELS - 1, value))
            server.script(static_cast<unsigned short>(value), [](TestServer::SMessage const& message) {
                return std::vector<TestServer::SReply>{{message.channel, message.mode, message.bytes}};
            });
        else if (option == "--push" && i + 2 < argc && number(argv[++i], 65535, value)) {
            std::string const text = argv[++i];
            std::vector<unsigned char> payload(text.begin(), text.end());
            payload.push_back(0);
            server.greet({static_cast<unsigned short>(value), Net::MODE_RELIABLE_ORDERED, std::move(payload)});
        } else if (option == "--deny")
            server.deny(true);
        else if (option == "--silent")
            server.silence(true);
        else
            return usage();
    }
    if (port == 0)
        return usage();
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
