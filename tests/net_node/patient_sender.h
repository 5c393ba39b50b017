// A client that sends one reliable message and waits for it as long as its
// server answers, as a sender does that its peer tells it waits for room:
// it sends every fragment at once, then in each round (more than
// RESEND_DELAY after the last, waiting twice as long after each round in
// which nothing new was acknowledged, up to MOST_RESEND_DELAY) resends the
// fragments not acknowledged yet, lowest first, WINDOW_GROWTH for each
// fragment newly acknowledged in the round before or LEAST_WINDOW. It never
// gives the message up. It stands in for the client where a test needs one
// more patient than a connection's sender, which gives a head up after
// MOST_RESENDS rounds without progress.
#pragma once

#include <algorithm>
#include <vector>

#include "include/io/net_package.h"
#include "include/io/net_task.h"
#include "tests/support/fake_net_host.h"

namespace NetTest {

class CPatientSender {
public:
    CPatientSender(Net::CNetHost& host, Net::CNetName const& server) : host(host), server(server) {}

    void requestConnection()
    {
        unsigned char header[Net::HEADER_SIZE];
        Net::TNetPackageHead{0, 0, 0, Net::NET_CL_REQUEST_CONNECT}.write(header);
        host.sendDatagram(server, header, nullptr, 0);
    }
    void write(unsigned short channel, std::vector<unsigned char> message, unsigned long long now)
    {
        bytes = std::move(message);
        this->channel = channel;
        acknowledged.assign(Net::fragmentCount(static_cast<unsigned int>(bytes.size())), false);
        for (unsigned short index = 0; index < acknowledged.size(); ++index)
            send(index);
        sentAt = now;
    }
    // A datagram from the server: an acknowledgement of the message counts.
    void handle(TDatagram const& datagram)
    {
        Net::TNetPackageHead const head = datagram.head();
        if (head.kind != Net::MODE_RELIABLE || head.id != ID || head.index >= acknowledged.size())
            return;
        if (!acknowledged[head.index])
            ++newlyAcknowledged;
        acknowledged[head.index] = true;
    }
    void tick(unsigned long long now)
    {
        if (done() || now - sentAt <= wait)
            return;
        unsigned long long left = std::max<unsigned long long>(Net::LEAST_WINDOW,
                                                               Net::WINDOW_GROWTH * newlyAcknowledged);
        wait = newlyAcknowledged ? Net::RESEND_DELAY : std::min(2 * wait, Net::MOST_RESEND_DELAY);
        newlyAcknowledged = 0;
        for (unsigned short index = 0; index < acknowledged.size() && left; ++index)
            if (!acknowledged[index]) {
                send(index);
                --left;
            }
        sentAt = now;
    }
    bool done() const { return std::all_of(acknowledged.begin(), acknowledged.end(), [](bool a) { return a; }); }

private:
    static constexpr unsigned short ID = 0;

    void send(unsigned short index)
    {
        Net::sendFragment(host, server,
                          {bytes.data(), static_cast<unsigned int>(bytes.size()), index, ID, channel, Net::MODE_RELIABLE});
    }

    Net::CNetHost& host;
    Net::CNetName const server;
    std::vector<unsigned char> bytes;
    unsigned short channel = 0;
    std::vector<bool> acknowledged;
    unsigned long long newlyAcknowledged = 0;
    unsigned long long sentAt = 0;
    unsigned long long wait = Net::RESEND_DELAY;
};

}  // namespace NetTest
