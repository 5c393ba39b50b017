/*
 * Keeps the difference between a peer's clock and ours by averaging samples from timed request
 * pairs. checkSync, called every tick, starts a series and sends its pairs; reply adds each
 * answer's sample to syncSum, and closeSync turns the mean into a base, a rate and a start time.
 * offsetAt evaluates those three for a given time. The series' counters stay on one thread, while
 * the values that closeSync publishes are guarded by syncMutex.
 */
#include "include/general/link_anchor.h"
#include "include/io/net_sync.h"

#include <algorithm>

#include "include/general/timer.h"
#include "include/io/net_host.h"

namespace Net {

namespace {

// Elapsed microseconds; a reading taken before the mark counts as none.
unsigned long long since(unsigned long long mark, unsigned long long now)
{
    return now > mark ? now - mark : 0;
}

}  // namespace

void CNetClockSync::reset()
{
    System::CMutexGuard guard(syncMutex);
    syncIndex = 0;
    syncReplies = 0;
    sent.reset();
    answered.reset();
    syncing = false;
    syncSum = 0;
    syncRequestTime = 0;
    syncBase = 0;
    syncRate = 0;
    syncCloseTime = 0;
    synced = false;
}

// Leaves the published estimate alone, so readers keep the old offset while the new series runs.
void CNetClockSync::initSync(unsigned long long now, CNetHost& host, CNetName const& peer)
{
    syncIndex = 0;
    syncReplies = 0;
    syncSum = 0;
    sent.reset();
    answered.reset();
    syncing = true;
    sendPair(now, host, peer);
}

void CNetClockSync::sendSyncRequest(unsigned long long now, CNetHost& host, CNetName const& peer)
{
    if (syncIndex < SYNC_REQUESTS)
        sendPair(now, host, peer);
}

void CNetClockSync::sendPair(unsigned long long now, CNetHost& host, CNetName const& peer)
{
    syncRequestTime = now;
    // Callers must ensure syncIndex is below SYNC_REQUESTS; as it moves by two through an even
    // count, index + 1 then fits the arrays too.
    for (unsigned char index = syncIndex; index < syncIndex + 2; ++index) {
        syncSendTimes[index] = now;
        sent.set(index);
        host.sendDatagram(peer, syncRequest(index).bytes(), nullptr, 0);
    }
    syncIndex = static_cast<unsigned char>(syncIndex + 2);
}

void CNetClockSync::checkSync(unsigned long long now, CNetHost& host, CNetName const& peer)
{
    unsigned long long const elapsed = since(syncRequestTime, now);
    if (!syncing) {
        if (!isSynced() || elapsed > SYNC_REPEAT_DELAY)
            initSync(now, host, peer);
        return;
    }
    if (syncIndex < SYNC_REQUESTS) {
        if (elapsed > SYNC_PAIR_DELAY)
            sendSyncRequest(now, host, peer);
    } else if (elapsed > SYNC_STALL_DELAY) {
        // Too many replies were lost to reach the closing count.
        if (syncReplies > 0)
            closeSync(now);
        else
            initSync(now, host, peer);
    }
}

void CNetClockSync::reply(unsigned char const* header, unsigned long long now)
{
    unsigned char const index = header[1];
    if (!syncing || index >= SYNC_REQUESTS || !sent[index] || answered[index])
        return;
    answered.set(index);
    unsigned long long const roundTrip = since(syncSendTimes[index], now);
    // Unsigned arithmetic wraps, so a peer clock near its 32-bit limit still gives the right
    // signed difference. Sent at 1000 and answered at 1400 with peer time 9200, the sample is 9200
    // + 200 - 1400 = 8000.
    std::uint32_t const sample = syncClock(header) + static_cast<std::uint32_t>(roundTrip / 2) -
                                 static_cast<std::uint32_t>(now);
    syncSum += static_cast<std::int32_t>(sample);
    if (++syncReplies == SYNC_CLOSING_REPLIES)
        closeSync(now);
}

void CNetClockSync::closeSync(unsigned long long now)
{
    if (syncReplies == 0)
        return;
    System::CMutexGuard guard(syncMutex);
    auto const target = static_cast<std::int32_t>(syncSum / syncReplies);
    // Must be read before the fields below change, so the new glide starts where the old one
    // stands now, or at 0 on the first close. From 1000 to a target of 9000 the rate is 2000 per
    // second, reaching 9000 after four seconds.
    std::int32_t const estimate = offsetAt(now);
    syncBase = estimate;
    syncRate = static_cast<std::int32_t>(static_cast<std::uint32_t>(target) - static_cast<std::uint32_t>(estimate)) *
               0.25;
    syncCloseTime = now;
    // From here the mark times the wait until the next series.
    syncRequestTime = now;
    syncing = false;
    synced = true;
}

std::int32_t CNetClockSync::offsetAt(unsigned long long time) const
{
    if (!synced)
        return 0;
    float const seconds = std::min(CTimer::netToSecondsf(since(syncCloseTime, time)), SYNC_GLIDE_SECONDS);
    // The peer's clock is 32 bits wide: the glide may cross its wrap.
    auto const glide = static_cast<std::int32_t>(syncRate * seconds);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(syncBase) + static_cast<std::uint32_t>(glide));
}

std::int32_t CNetClockSync::getDelta(unsigned long long time, bool lock)
{
    // Without the lock, the caller must be on the thread that closes series.
    if (!lock)
        return offsetAt(time);
    System::CMutexGuard guard(syncMutex);
    return offsetAt(time);
}

std::uint32_t CNetClockSync::getTimeStamp(unsigned long long now)
{
    return static_cast<std::uint32_t>(now) + static_cast<std::uint32_t>(getDelta(now, true));
}

bool CNetClockSync::isSynced()
{
    System::CMutexGuard guard(syncMutex);
    return synced;
}

}  // namespace Net
