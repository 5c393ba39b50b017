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

TWritten CNetConnection::write(unsigned short channel, unsigned char mode, void const* data, unsigned int size)
{
    if (mode > MODE_MASK || size > MAX_MESSAGE || (size && !data))
        return {TWritten::REFUSED};
    if (!(mode & KIND_RELIABLE)) {
        unsigned short const id =
            (mode & KIND_ORDERED ? orderedCounter : unorderedCounter).fetch_add(1, std::memory_order_relaxed);
        auto const* bytes = static_cast<unsigned char const*>(data);
        bool sent = true;
        unsigned int const fragments = fragmentCount(size);
        for (unsigned int i = 0; i < fragments; ++i)
            sent &= sendFragment(*node, address, {bytes, size, static_cast<unsigned short>(i), id, channel, mode});
        return {sent ? TWritten::TAKEN : TWritten::UNSENT};
    }
    unsigned long long const now = node->netTime();
    std::unique_lock guard(sendLock);
    if (heldMessages && heldBytes + size > limits.outgoingBytes)
        return {TWritten::FULL};
    if (!outgoing(mode & KIND_ORDERED).append(channel, data, size, now, limits.outgoingTasks))
        return {TWritten::FULL};
    if (!heldMessages)
        flight.startWaiting(now);
    heldBytes += size;
    ++heldMessages;
    pump(now);
    sendOutbox(guard);
    return {TWritten::TAKEN};
}

std::optional<CNetConnection::TNextSending> CNetConnection::nextResend()
{
    std::deque<TFragmentRef>& lost = flight.lost();
    for (; !lost.empty(); lost.pop_front()) {
        TFragmentRef const fragment = lost.front();
        CNetTask* task = outgoing(fragment.ordered).openMessage(fragment.message);
        // Acknowledged meanwhile: a late acknowledgement of its last sending.
        if (task && !task->acknowledged(fragment.index))
            return TNextSending{task, fragment, true};
    }
    return std::nullopt;
}

std::optional<CNetConnection::TNextSending> CNetConnection::nextFirstSending()
{
    // The two lists in turn, so that a long message of one holds up the
    // other's no more than its own.
    for (bool const ordered : {orderedNext, !orderedNext})
        if (auto const unsent = outgoing(ordered).firstUnsent())
            return TNextSending{unsent->task, {ordered, unsent->message, unsent->index}, false};
    return std::nullopt;
}

void CNetConnection::pump(unsigned long long now)
{
    for (;;) {
        // What was lost goes first, as far as the peer paid for resends.
        std::optional<TNextSending> next = nextResend();
        if (next && !flight.mayResend(HEADER_SIZE + fragmentLength(next->task->getSize(), next->fragment.index)))
            next.reset();
        if (!next)
            next = nextFirstSending();
        if (!next)
            return;
        TFragmentRef const& fragment = next->fragment;
        std::size_t const bytes = HEADER_SIZE + fragmentLength(next->task->getSize(), fragment.index);
        if (!flight.hasRoom(bytes))
            return;
        if (next->resend) {
            flight.lost().pop_front();
        } else {
            outgoing(fragment.ordered).firstSent();
            orderedNext = !fragment.ordered;
        }
        unsigned char const mode = fragment.ordered ? MODE_RELIABLE_ORDERED : MODE_RELIABLE;
        outbox.add(next->task->fragment(fragment.index, mode));
        next->task->sentAs(fragment.index, flight.sent(fragment, bytes, now, next->resend));
    }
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
        confirm(kind, package->id(), package->index(), now);
    } else {
        handleControl(*package, now);
    }
}

void CNetConnection::confirm(unsigned char kind, unsigned short id, unsigned short index, unsigned long long now)
{
    std::unique_lock guard(sendLock);
    CNetTaskList::TConfirmed const confirmed = outgoing(kind & KIND_ORDERED).confirm(id, index);
    if (!confirmed.marked)
        return;
    flight.acknowledged(confirmed.sending, confirmed.bytes, now);
    if (confirmed.completed) {
        heldBytes -= *confirmed.completed;
        --heldMessages;
    }
    flight.findLosses(now);
    pump(now);
    sendOutbox(guard);
}

void CNetConnection::sendOutbox(std::unique_lock<Platform::SpinThenSleepMutex>& guard)
{
    if (sending)
        return;
    sending = true;
    while (!outbox.empty()) {
        std::swap(outbox, wire);
        CNetName const to = address;
        guard.unlock();
        try {
            wire.send(*node, to);
        } catch (...) {
            // Whoever comes next sends; the exception goes on to the thread
            // that wrote or confirmed.
            guard.lock();
            sending = false;
            throw;
        }
        guard.lock();
    }
    sending = false;
    // Released while this thread sent: its buffer goes now.
    if (!heldMessages)
        wire = {};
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
    bool noRoom = located.noRoom;
    if (located.old) {
        taken = true;
    } else if (CNetTask* task = located.task) {
        CNetTask::eStore const result = task->insert(index, package.data(), payload, now, located.admit);
        taken = result == CNetTask::STORED || result == CNetTask::DUPLICATE;
        noRoom = result == CNetTask::NO_ROOM;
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
    // Its sender resends it: told that room is lacking, it waits for the
    // room rather than give this side up.
    if (noRoom && (mode & KIND_RELIABLE))
        sendControl(NET_WAIT_FOR_ROOM);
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
    case NET_WAIT_FOR_ROOM: {
        std::lock_guard guard(sendLock);
        waitHeardAt = now;
        break;
    }
    default:
        break;
    }
}

void CNetConnection::checkTimeouts(unsigned long long now)
{
    // Silent, holding the place past the cap without progress, or taking
    // nothing of what it is sent: the peer is gone. The endpoint may delete
    // this connection in there.
    if (silent(now) || stallsThePlacePastTheCap() || givesUp(now)) {
        node->fetchDisconnect(this, NET_TIMEOUT, false);
        return;
    }
    {
        std::unique_lock guard(sendLock);
        flight.findLosses(now);
        pump(now);
        sendOutbox(guard);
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

bool CNetConnection::givesUp(unsigned long long now)
{
    auto const over = [now](unsigned long long since) { return now > since && now - since > NO_PROGRESS_TIMEOUT; };
    std::lock_guard guard(sendLock);
    return heldMessages && over(flight.lastProgress()) && (!waitHeardAt || over(*waitHeardAt));
}

std::size_t CNetConnection::outgoingBytes()
{
    std::lock_guard guard(sendLock);
    return heldBytes;
}

CNetFlight CNetConnection::flightNow()
{
    std::lock_guard guard(sendLock);
    return flight;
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
    {
        std::lock_guard guard(sendLock);
        flight.clear();
        // A dropped connection holds no buffer of its own.
        outbox = {};
        if (!sending)
            wire = {};
        heldBytes = 0;
        heldMessages = 0;
        waitHeardAt.reset();
        // A writer's pump reads the tasks that this deletes.
        outOrdered.reset();
        outUnordered.reset();
    }
    for (CNetTaskList& list : incoming)
        list.reset();
}

void CNetConnection::reset(CNetName const& address)
{
    release();
    orderedCounter = 0;
    unorderedCounter = 0;
    sync.reset();
    {
        // The pump and the thread that sends its datagrams read these
        // under the send lock.
        std::lock_guard guard(sendLock);
        orderedNext = true;
        this->address = address;
    }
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
