// A scriptable server for the client's end-to-end tests, built from the
// project's own server endpoint: it accepts or denies, falls silent, answers
// chosen channels with scripted replies, greets each client that connects
// with chosen messages, pushes any channel, mode and payload (multi-fragment
// ones included), sends any control code, and records every message of
// channels 0 to 255, every connection event, every refused request and
// every clock-sync request it was asked.
//
// It binds 127.0.0.1 only and runs autonomous: its callbacks and handlers run
// on its receive thread, so a test needs no loop of its own and waits for
// what it expects with `waitFor`.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "include/io/net_server.h"

namespace TestServer {

// Channels below this are recorded and can be scripted.
inline constexpr unsigned int RECORDED_CHANNELS = 256;

struct SMessage {
    Net::CNetName client;
    unsigned short channel = 0;
    unsigned char mode = 0;
    std::vector<unsigned char> bytes;
};

struct SEvent {
    enum class Kind { Connected, Dropped, ClientEvent };
    Kind kind = Kind::Connected;
    Net::CNetName client;
    unsigned int reason = 0;
};

struct SReply {
    unsigned short channel = 0;
    unsigned char mode = 0;
    std::vector<unsigned char> payload;
};

// Replies to one message; none is a valid answer.
using TScript = std::function<std::vector<SReply>(SMessage const&)>;

class CTestServer : public Net::CNetServer {
public:
    explicit CTestServer(Platform::SocketSystem& sockets = Platform::systemSockets());
    ~CTestServer() override;

    // Binds 127.0.0.1:`port` (0: a free port, then `port` tells it) and starts.
    bool start(unsigned short port = 0);

    // Requests are answered with NET_SV_DENY_CONNECT while set.
    void deny(bool on);
    // Nothing at all is sent while set: no confirmation, acknowledgement,
    // sync reply or push.
    void silence(bool on);
    // Every message on `channel` (below 256) gets the script's replies, sent
    // back to its sender; `script` null ends the scripting.
    void script(unsigned short channel, TScript script);
    // Sent to each client as it connects, after the greetings given before.
    void greet(SReply greeting);

    // To every client; false when one refused it.
    bool push(unsigned short channel, unsigned char mode, void const* data, unsigned int size);
    // A control datagram with `code` to every client (NET_DISCONNECT, ...).
    void pushControl(unsigned short code);
    // NET_SV_FORCE_DISCONNECT to every client, which leave the list.
    void forceDisconnectAll();

    std::vector<SMessage> messages() const;
    std::vector<SMessage> messagesOn(unsigned short channel) const;
    std::size_t messageCount(unsigned short channel) const;
    std::vector<SEvent> events() const;
    // The address of each connection request refused, in arrival order
    // (the deny, or an address off loopback).
    std::vector<Net::CNetName> refusals() const;
    // The indices of the clock-sync requests a client sent, in arrival order.
    std::vector<unsigned char> syncRequests(Net::CNetName const& client) const;
    // The shutdown notices sent, one to each client the server told it stops.
    std::size_t shutdownNotices() const { return notices.load(); }

    // Waits until `condition` holds (checked whenever something was
    // recorded, and at least every 10 ms); false when `patience` ran out.
    bool waitFor(std::function<bool()> const& condition,
                 std::chrono::steady_clock::duration patience = std::chrono::seconds(20));

    void read(Net::CNetPackage* package, unsigned int length) override;
    bool sendDatagram(Net::CNetName const& to, unsigned char const* header, void const* payload,
                      unsigned int payloadLength) override;
    bool sendAcknowledgement(Net::CNetName const& to, unsigned char const* header) override;

    // Records a complete message of channel `channel` and answers its script.
    void received(unsigned short channel, Net::CNetConnection* client, unsigned char mode, void const* data,
                  unsigned int size);

private:
    void record(SEvent event);
    bool accepts(Net::CNetName const& address);
    void connected(Net::CNetConnection* client);

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<SMessage> log;
    std::vector<SEvent> happenings;
    std::vector<Net::CNetName> refused;
    std::vector<SReply> greetings;
    std::map<unsigned long long, std::vector<unsigned char>> syncIndices;
    std::map<unsigned short, TScript> scripts;
    std::atomic<bool> denying{false};
    std::atomic<bool> silent{false};
    std::atomic<std::size_t> notices{0};
};

}  // namespace TestServer
