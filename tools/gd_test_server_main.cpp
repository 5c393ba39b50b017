// gd_test_server [--port P] [--deny] [--silent] [--echo CHANNEL]... [--push CHANNEL TEXT]... [--seconds N]
// runs the test server on 127.0.0.1:P (6715, where the client connects by
// default) for N seconds (default 60, 1 to 3600) or until SIGINT or SIGTERM,
// and prints what happens to each connection and every message it receives.
// Either end sends each client the shutdown notice, prints how long the
// server ran and how many clients it told, and ends with 0. --echo answers
// every message on CHANNEL with the same bytes and mode; --push sends TEXT
// (with its zero byte) on CHANNEL to each client as it connects, reliable
// and ordered: the client prints the texts of channel 3 in its console.
// --help prints what each option takes. A wrong argument is named with what
// it takes, and the exit code is 2; a port that cannot be bound is named
// with the system's cause, and the exit code is 1.
#include <cstdio>
#include <string>

#include "tools/gd_test_server.h"
#include "tools/tool_arguments.h"
#include "tools/tool_run.h"
#include "tools/tool_sockets.h"

namespace {

char const* const USAGE = "usage: gd_test_server [--port P] [--deny] [--silent] [--echo CHANNEL]... "
                          "[--push CHANNEL TEXT]... [--seconds N]";
// The client's own default server port: a server started bare is the one a
// client with its default configuration reaches.
constexpr unsigned long CLIENTS_PORT = 6715;
constexpr unsigned long DEFAULT_SECONDS = 60;
// --echo answers only channels the server records.
constexpr ToolArguments::SRange ECHOED{"a channel", 0, TestServer::RECORDED_CHANNELS - 1};
constexpr ToolArguments::SRange PUSHED{"a channel", 0, 65535};

std::string help()
{
    using ToolArguments::takes;
    return std::string(USAGE) +
           "\n"
           "Serves clients on 127.0.0.1, printing what happens to each connection and every\n"
           "message it receives, until its seconds end or SIGINT or SIGTERM; then it tells each\n"
           "client that it stops, prints how long it ran and how many clients it told, and ends.\n"
           "  --port P             listens on 127.0.0.1:P: " + takes(ToolArguments::PORT) + " (" +
           std::to_string(CLIENTS_PORT) + ", the client's, by default)\n"
           "  --deny               refuses every connection\n"
           "  --silent             sends nothing at all\n"
           "  --echo CHANNEL       sends every message of the channel back as it came: " + takes(ECHOED) + "\n"
           "  --push CHANNEL TEXT  sends the text to each client as it connects: " + takes(PUSHED) +
           ", then any text\n"
           "  --seconds N          ends after them: " + takes(ToolArguments::SECONDS) + " (" +
           std::to_string(DEFAULT_SECONDS) + " by default)\n"
           "  --help, -h           prints this\n";
}

// Prints what the server recorded since the last call.
class CEventPrinter {
public:
    explicit CEventPrinter(TestServer::CTestServer const& server) : server(server) {}

    void printNew()
    {
        auto const events = server.events();
        for (; shownEvents < events.size(); ++shownEvents)
            print(events[shownEvents]);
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

private:
    static void print(TestServer::SEvent const& event)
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

    TestServer::CTestServer const& server;
    std::size_t shownEvents = 0;
    std::size_t shownRefusals = 0;
    std::size_t shownMessages = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    // Before the server starts its threads.
    ToolRun::CStopSignals signals;
    ToolSockets::CRememberingSockets sockets;
    TestServer::CTestServer server(sockets);
    unsigned long port = CLIENTS_PORT;
    unsigned long seconds = DEFAULT_SECONDS;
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
    if (arguments.helpAsked())
        return ToolArguments::CArguments::helped(help());
    if (arguments.failed())
        return arguments.refused(USAGE);
    if (!server.start(static_cast<unsigned short>(port))) {
        std::fprintf(stderr, "gd_test_server: cannot bind 127.0.0.1:%lu: %s\n", port,
                     ToolSockets::bindFailure(sockets.lastFailure()).c_str());
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u for %lu s\n", server.port, seconds);
    std::fflush(stdout);
    CEventPrinter printer(server);
    auto const ran = ToolRun::runFor(signals, seconds, [&] { printer.printNew(); });
    printer.printNew();
    server.disconnect();
    std::size_t const told = server.shutdownNotices();
    std::printf("ran %.1f s and told %zu client%s that it stops\n", std::chrono::duration<double>(ran).count(), told,
                told == 1 ? "" : "s");
    return 0;
}
