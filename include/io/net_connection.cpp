#include "include/general/link_anchor.h"
#include "include/io/net_connection.h"

#include <utility>

#include "include/io/net_host.h"

namespace Net {

CNetConnection::CNetConnection(CNetName const& address, CNetHost* node, std::shared_ptr<CNetMemoryCap> memoryCap,
                               TNetLimits const& limits)
    : node(node), limits(limits), address(address), lastHeard(node->netTime()),
      budget(limits.reassemblyBytes, std::move(memoryCap), limits.reserveBytes)
{
}

CNetConnection::CNetConnection(CNetHost* node, std::shared_ptr<CNetMemoryCap> memoryCap, TNetLimits const& limits)
    : node(node), limits(limits), budget(limits.reassemblyBytes, std::move(memoryCap), limits.reserveBytes)
{
}

bool CNetConnection::write(unsigned short channel, unsigned char mode, void const* data, unsigned int size)
{
    if (mode > MODE_MASK || size > MAX_MESSAGE || (size && !data))
        return false;
    unsigned short id;
    if (mode & KIND_RELIABLE) {
        auto const taken =
            outgoing(mode & KIND_ORDERED).append(channel, data, size, node->netTime(), limits.outgoingTasks);
        if (!taken)
            return false;
        id = *taken;
    } else {
        id = (mode & KIND_ORDERED ? orderedCounter : unorderedCounter).fetch_add(1, std::memory_order_relaxed);
    }
    // From the caller's bytes: once appended, a reliable task may be
    // acknowledged and deleted by the receive thread while this loop runs.
    auto const* bytes = static_cast<unsigned char const*>(data);
    bool sent = true;
    unsigned int const fragments = fragmentCount(size);
    for (unsigned int i = 0; i < fragments; ++i)
        sent &= sendFragment(*node, address, {bytes, size, static_cast<unsigned short>(i), id, channel, mode});
    return sent;
}

void CNetConnection::handle(CNetPackage const* package, unsigned int length)
{
    if (!package || length < HEADER_SIZE || length > MAX_DATAGRAM)
        return;
    unsigned long long const now = node->netTime();
    lastHeard.store(now, std::memory_order_relaxed);
    unsigned char const kind = package->kind();
    if (kind & KIND_DATA) {
        handleData(*package, length, now);
    } else if (kind & KIND_RELIABLE) {
        if (outgoing(kind & KIND_ORDERED).confirm(package->id(), package->index()))
            window.taken();
    } else {
        handleControl(*package, now);
    }
}

void CNetConnection::handleData(CNetPackage const& package, unsigned int length, unsigned long long now)
{
    TNetPackageHead const head = package.head();
    auto const mode = static_cast<unsigned char>(head.kind & MODE_MASK);
    bool const first = head.kind & KIND_FIRST;
    unsigned short const index = first ? 0 : head.index;
    // Fragment 0 is only ever sent with its channel; without the mark it is
    // forged. A fragment that its message could not store is refused before
    // the message is made or charged, so it leaves nothing held.
    bool const wellFormed = (first || head.index != 0) && head.size <= limits.maxMessage &&
                            fitsMessage(head.size, index, length - HEADER_SIZE);

    // Acknowledged only once stored, or when it repeats what was stored or
    // delivered already, so a sender resends whatever this side refused.
    bool taken = false;
    unsigned int const payload = length - HEADER_SIZE;
    CNetTaskList::TLocated const located =
        wellFormed ? incoming[mode].locate(head.id, head.size, payload, now, limits.incomingTasks, budget, mode)
                   : CNetTaskList::TLocated{};
    if (located.old) {
        taken = true;
    } else if (CNetTask* task = located.task) {
        CNetTask::eStore const result = task->insert(index, package.data(), payload, now, located.admit);
        taken = result == CNetTask::STORED || result == CNetTask::DUPLICATE;
        // Nothing sends an unreliable fragment again: refused for room, its
        // message can never be whole, and what it holds is given up now.
        if (result == CNetTask::NO_ROOM && !(mode & KIND_RELIABLE))
            incoming[mode].abandon(task);
        if (result == CNetTask::STORED && first) {
            task->handler = node->channelHandler(head.index);
            // A message for a closed channel is used up here, so the ordered
            // messages behind it still flow.
            if (!task->handler)
                incoming[mode].abandon(task);
        }
    }
    if (taken && (mode & KIND_RELIABLE))
        acknowledge(head.kind, index, head.id);
    if (!(mode & KIND_RELIABLE))
        incoming[mode].timeOutClose(now, mode & KIND_ORDERED);
    deliver(mode);
}

void CNetConnection::acknowledge(unsigned char kind, unsigned short index, unsigned short id)
{
    unsigned char header[HEADER_SIZE];
    TNetPackageHead{static_cast<unsigned char>(KIND_RELIABLE | (kind & KIND_ORDERED)), 0, index, id}.write(header);
    node->sendAcknowledgement(address, header);
}

void CNetConnection::deliver(unsigned char mode)
{
    while (CTransferItem* item = incoming[mode].getFinished(mode & KIND_ORDERED)) {
        item->mode = mode;
        item->connection = this;
        node->event(item);
    }
}

void CNetConnection::handleControl(CNetPackage const& package, unsigned long long now)
{
    switch (unsigned short const code = package.id()) {
    case NET_CL_REQUEST_CONNECT:
        sendControl(NET_SV_CONFIRM_CONNECT);
        break;
    case NET_SV_FORCE_DISCONNECT:
    case NET_SV_SERVER_SHUTDOWN:
    case NET_SV_DENY_CONNECT:
    case NET_DISCONNECT:
        node->fetchDisconnect(this, code, false);
        break;
    case NET_SYNC_REQUEST:
        node->sendDatagram(address, syncReply(package.bytes()[1], static_cast<std::uint32_t>(now)).bytes(), nullptr,
                           0);
        break;
    case NET_SYNC_REPLY:
        sync.reply(package.bytes(), now);
        break;
    default:
        break;
    }
}

void CNetConnection::checkTimeouts(unsigned long long now)
{
    // Silent, holding the place past the cap without progress, or not taking
    // what it is sent: the peer is gone. The endpoint may delete this
    // connection in there.
    if (silent(now) || stallsThePlacePastTheCap() || !resend(now)) {
        node->fetchDisconnect(this, NET_TIMEOUT, false);
        return;
    }
    incoming[MODE_UNRELIABLE].timeOutClose(now, false);
    incoming[MODE_ORDERED].timeOutClose(now, true);
    // Dropping a stale head may have freed the ordered messages behind it.
    deliver(MODE_ORDERED);
}

bool CNetConnection::silent(unsigned long long now) const
{
    unsigned long long const heard = getLastHeard();
    return now > heard && now - heard > SILENCE_TIMEOUT;
}

bool CNetConnection::resend(unsigned long long now)
{
    CResendWindow::eTick const tick =
        window.begin(now, outOrdered.unacknowledged() + outUnordered.unacknowledged());
    bool const took = window.tookSince();
    bool const round = tick != CResendWindow::SAME_ROUND;
    // The ordered list first: && runs its operands in order.
    return tick != CResendWindow::FELL_BEHIND &&
           outOrdered.timeOutSend(now, MODE_RELIABLE_ORDERED, address, *node, window, took, round) &&
           outUnordered.timeOutSend(now, MODE_RELIABLE, address, *node, window, took, round);
}

bool CNetConnection::stallsThePlacePastTheCap()
{
    if (!budget.pastCapWanted())
        return false;
    // Only a head gets past the cap, and it stays the head until it is done.
    for (CNetTaskList& list : incoming) {
        CNetTask const* head = list.elements() ? list.at(0) : nullptr;
        if (head && head->holdsPastCap())
            return true;
    }
    return false;
}

void CNetConnection::release()
{
    outOrdered.reset();
    outUnordered.reset();
    for (CNetTaskList& list : incoming)
        list.reset();
}

void CNetConnection::reset(CNetName const& address)
{
    release();
    orderedCounter = 0;
    unorderedCounter = 0;
    window = {};
    sync.reset();
    this->address = address;
    lastHeard.store(node->netTime(), std::memory_order_relaxed);
}

std::uint32_t CNetConnection::getTimeStamp()
{
    return sync.getTimeStamp(node->netTime());
}

bool CNetConnection::sendControl(unsigned short code)
{
    unsigned char header[HEADER_SIZE];
    TNetPackageHead{0, code == NET_CL_REQUEST_CONNECT ? run : 0, 0, code}.write(header);
    return node->sendDatagram(address, header, nullptr, 0);
}

}  // namespace Net
