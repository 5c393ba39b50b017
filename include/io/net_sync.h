// Clock synchronisation of one connection: an estimate of the peer's
// microsecond clock minus our own.
//
// A series sends 46 requests, one pair (i, i + 1) per tick; every reply gives
// a sample, the peer's clock corrected by half the round trip minus ours.
// At 37 samples the mean becomes the target and the estimate glides from its
// old value to the target over 4 seconds; a new series starts 5 seconds after
// each close. Each request index counts once per series and only once it was
// sent in it, so duplicated or late replies cannot bias the mean; a series
// that stalls (its replies lost) closes with what it has one second after its
// last pair, or starts over when it has nothing.
//
// The series runs on the receive thread; `getDelta` with `lock` and
// `getTimeStamp` may be called from any thread.
#pragma once

#include <bitset>
#include <cstdint>

#include "include/general/system.h"
#include "include/io/net_package.h"

namespace Net {

class CNetHost;
class CNetName;

inline constexpr unsigned int SYNC_CLOSING_REPLIES = 37;
inline constexpr unsigned long long SYNC_PAIR_DELAY = 100000;
inline constexpr unsigned long long SYNC_REPEAT_DELAY = 5000000;
inline constexpr unsigned long long SYNC_STALL_DELAY = 1000000;
inline constexpr float SYNC_GLIDE_SECONDS = 4.0f;

class CNetClockSync {
public:
    CNetClockSync() = default;
    CNetClockSync(CNetClockSync const&) = delete;
    CNetClockSync& operator=(CNetClockSync const&) = delete;

    // No sync: neither synced nor syncing.
    void reset();

    // Starts a series: requests 0 and 1.
    void initSync(unsigned long long now, CNetHost& host, CNetName const& peer);
    // The next pair of the running series; nothing once 46 requests went out.
    void sendSyncRequest(unsigned long long now, CNetHost& host, CNetName const& peer);
    // The per-tick driver: starts, continues, times out and repeats series.
    void checkSync(unsigned long long now, CNetHost& host, CNetName const& peer);
    // A NET_SYNC_REPLY datagram (its 8 header bytes) arriving at `now`.
    void reply(unsigned char const* header, unsigned long long now);
    // Closes the running series on its samples (at least one).
    void closeSync(unsigned long long now);

    // The estimated offset at `time`; 0 before the first close.
    std::int32_t getDelta(unsigned long long time, bool lock);
    // The peer's clock now, as estimated: low 32 bits of `now` plus the offset.
    std::uint32_t getTimeStamp(unsigned long long now);

    bool isSynced();
    bool isSyncing() const { return syncing; }
    unsigned int replies() const { return syncReplies; }

private:
    void sendPair(unsigned long long now, CNetHost& host, CNetName const& peer);
    std::int32_t offsetAt(unsigned long long time) const;

    unsigned char syncIndex = 0;
    unsigned char syncReplies = 0;
    unsigned long long syncSendTimes[SYNC_REQUESTS] = {};
    std::bitset<SYNC_REQUESTS> sent;
    std::bitset<SYNC_REQUESTS> answered;
    bool syncing = false;
    std::int64_t syncSum = 0;
    unsigned long long syncRequestTime = 0;

    // Read by other threads: under syncMutex.
    System::CMutex syncMutex;
    std::int32_t syncBase = 0;
    double syncRate = 0;
    unsigned long long syncCloseTime = 0;
    bool synced = false;
};

}  // namespace Net
