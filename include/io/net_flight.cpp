#include "include/general/link_anchor.h"
#include "include/io/net_flight.h"

#include <algorithm>

namespace Net {

namespace {

// Beyond this many time-outs in a row the time-out no longer grows anyway.
constexpr unsigned int MOST_BACKOFF = 16;

}  // namespace

std::size_t CNetFlight::window() const
{
    double const gain = pipeFull ? FULL_PIPE_GAIN : STARTUP_GAIN;
    unsigned long long const span = std::max(minRtt, LEAST_WINDOW_SPAN);
    auto const measured = static_cast<std::size_t>(gain * deliveryRate() * static_cast<double>(span));
    return std::max(INITIAL_WINDOW, measured);
}

unsigned long long CNetFlight::timeout() const
{
    unsigned long long const base = smoothedRtt ? std::max(RESEND_DELAY, smoothedRtt + 4 * rttDeviation) : RESEND_DELAY;
    return std::min(base << backoff, std::max(base, MOST_RESEND_DELAY));
}

double CNetFlight::deliveryRate() const
{
    double best = 0;
    for (TRateSample const& sample : rates)
        if (round && sample.round + RATE_ROUNDS > round)
            best = std::max(best, sample.rate);
    return best;
}

std::uint64_t CNetFlight::sent(TFragmentRef const& fragment, std::size_t bytes, unsigned long long now, bool resend)
{
    // After a pause the next rate sample counts from this sending, not from
    // the last acknowledgement before the pause.
    if (inFlight == 0)
        deliveredAt = now;
    if (resend) {
        resendCredit.bytes -= std::min(resendCredit.bytes, bytes);
        resendCredit.datagrams -= std::min<std::size_t>(resendCredit.datagrams, 1);
    }
    sendings.push_back({fragment, bytes, now, delivered, deliveredAt, resend, true});
    inFlight += bytes;
    ++inFlightDatagrams;
    return frontNumber + sendings.size() - 1;
}

CNetFlight::TSending* CNetFlight::find(std::uint64_t sending)
{
    if (sending < frontNumber || sending - frontNumber >= sendings.size())
        return nullptr;
    return &sendings[sending - frontNumber];
}

void CNetFlight::leave(TSending& record)
{
    record.inFlight = false;
    inFlight -= record.bytes;
    --inFlightDatagrams;
}

void CNetFlight::dropSettledFront()
{
    while (!sendings.empty() && !sendings.front().inFlight) {
        sendings.pop_front();
        ++frontNumber;
    }
}

void CNetFlight::acknowledged(std::uint64_t sending, std::size_t bytes, unsigned long long now)
{
    delivered += bytes;
    deliveredAt = now;
    progressAt = now;
    backoff = 0;
    // Earned credit beyond a window's worth would only let a burst go.
    std::size_t const most = std::max<std::size_t>(window(), MAX_DATAGRAM);
    resendCredit.bytes = std::min(resendCredit.bytes + RESEND_CREDIT * bytes, most);
    resendCredit.datagrams = std::min<std::size_t>(resendCredit.datagrams + RESEND_CREDIT, most / HEADER_SIZE);
    TSending* record = find(sending);
    if (!record)
        return;
    if (record->inFlight)
        leave(*record);
    highestAcknowledged = std::max(highestAcknowledged, sending);
    // A resent fragment's acknowledgement may answer either sending.
    if (!record->resend && now >= record->sentAt)
        sampleRoundTrip(now - record->sentAt);
    sampleRate(*record, now);
    dropSettledFront();
}

void CNetFlight::sampleRoundTrip(unsigned long long rtt)
{
    minRtt = minRtt ? std::min(minRtt, rtt) : std::max(rtt, 1ull);
    if (!smoothedRtt) {
        smoothedRtt = std::max(rtt, 1ull);
        rttDeviation = rtt / 2;
        return;
    }
    unsigned long long const deviation = rtt > smoothedRtt ? rtt - smoothedRtt : smoothedRtt - rtt;
    rttDeviation = (3 * rttDeviation + deviation) / 4;
    smoothedRtt = std::max((7 * smoothedRtt + rtt) / 8, 1ull);
}

void CNetFlight::sampleRate(TSending const& record, unsigned long long now)
{
    if (record.deliveredBefore >= roundEndsAtDelivered) {
        noteRoundEnded();
        ++round;
        roundEndsAtDelivered = delivered;
    }
    if (now <= record.deliveredAtBefore)
        return;
    // Never over less than a least round trip: acknowledgements that
    // arrive bunched say nothing of a faster path.
    unsigned long long const span = std::max(now - record.deliveredAtBefore, minRtt);
    double const rate = static_cast<double>(delivered - record.deliveredBefore) / static_cast<double>(span);
    TRateSample& sample = rates[round % RATE_ROUNDS];
    if (sample.round != round)
        sample = {round, 0};
    sample.rate = std::max(sample.rate, rate);
}

void CNetFlight::noteRoundEnded()
{
    if (pipeFull || !round)
        return;
    double const rate = deliveryRate();
    if (rate >= 1.25 * grownRate) {
        grownRate = rate;
        roundsWithoutGrowth = 0;
    } else {
        pipeFull = ++roundsWithoutGrowth >= FULL_PIPE_ROUNDS;
    }
}

void CNetFlight::findLosses(unsigned long long now)
{
    dropSettledFront();
    unsigned long long const limit = timeout();
    // A later sending acknowledged and this one still not after a round trip
    // and an eighth: lost, however few were sent after it.
    unsigned long long const reorderWindow = smoothedRtt + smoothedRtt / 8;
    bool timed = false;
    std::uint64_t number = frontNumber;
    for (TSending& record : sendings) {
        std::uint64_t const sending = number++;
        if (!record.inFlight)
            continue;
        // Sendings are in order of time and number: the first that is
        // neither passed nor overdue ends the search.
        bool const passed = highestAcknowledged >= sending + REORDER_THRESHOLD ||
                            (highestAcknowledged > sending && now > record.sentAt + reorderWindow);
        bool const overdue = now > record.sentAt && now - record.sentAt > limit;
        if (!passed && !overdue)
            break;
        timed |= !passed;
        leave(record);
        lostFragments.push_back(record.fragment);
    }
    if (timed)
        backoff = std::min(backoff + 1, MOST_BACKOFF);
    dropSettledFront();
}

}  // namespace Net
