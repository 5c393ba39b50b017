// What a whole node may hold of its peers' messages. The node makes its cap
// and gives it to each of its connections when the connection is made; every
// holder shares it, so it lasts as long as the last of them, whatever order
// they go in (a client's connection part outlives its node part).
//
// Each connection also keeps a small reserve of its own beside the node's
// cap: what the full cap refuses it, the reserve takes when it fits there
// (counted in the node's cap, past its limit). So a peer's small messages get
// in whatever the other peers hold, and the node holds at most its cap plus
// one message plus a reserve per connection.
//
// On a server, what the connections of one host (one remote address, however
// many ports it uses) hold is a share within the node's cap: a host takes at
// most what the other hosts leave of it, parted among the hosts that hold
// anything, itself counted, and one more: (cap - others) / (hosts + 1). Alone
// a host takes half the cap, which a lone client needs for two messages of
// the largest size at once. However k hosts take and give back, they hold at
// most k/(k+1) of the cap (the last to take finds the others holding at most
// (k-1)/k of it, by the same bound, and takes at most 1/(k+1) of the rest):
// the next host finds at least cap/(k+1), and may take a (k+2)th of what it
// finds. So the room a newcomer finds falls as hosts come,
// not by half for each: of the default cap, 5.3 MiB beside two hosts that
// hold all they may, 3.2 MiB beside three, 0.5 MiB beside ten (where halving
// left 32 KiB).
//
// A head too large for what its host may hold gets the one place past the
// cap, charged to its own host's share, taking nothing of what the other
// hosts may hold. That place serves every head in turn (see CPastCapPlace):
// the heads refused it wait in the order they asked, and while one waits,
// the message that holds it keeps it only while it comes at a pace
// (CNetConnection ends a connection whose head holds it behind its pace,
// and so gives it back). A message is never given up there: what of it was
// acknowledged its sender does not send again.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "include/io/net_past_cap_place.h"

namespace Net {

// The default limit: 64 MiB, four messages of the largest size.
inline constexpr std::size_t DEFAULT_NODE_MEMORY = std::size_t{64} << 20;
// What each connection may hold beyond a full cap: a game's small messages
// (a command, a position) and what waits of them for delivery.
inline constexpr std::size_t CONNECTION_RESERVE = 4096;

// Bytes that a node holds for its peers' messages, under reassembly on any
// connection or complete and waiting for delivery, against one limit. Taken on
// the receive thread; given back there or on the thread that delivers.
class CNetMemoryCap {
public:
    // How `take` took bytes, if at all.
    enum eTaken { REFUSED, TAKEN, TAKEN_PAST_LIMIT, TAKEN_IN_RESERVE };

    explicit CNetMemoryCap(std::size_t limit = DEFAULT_NODE_MEMORY);
    // A connection's reserve of `limit` bytes beside the node's cap
    // `overall`: what it holds counts there too, past that cap's limit.
    CNetMemoryCap(std::size_t limit, std::shared_ptr<CNetMemoryCap> overall);
    // A host's share of the node's cap `overall`: bytes that fit under it
    // are taken when they also fit in the host's part of what the other
    // hosts leave of it (see above). The rest of the share's work (past the
    // limit, refusals) is the node's cap's.
    static std::shared_ptr<CNetMemoryCap> share(std::shared_ptr<CNetMemoryCap> overall);
    // A reserve gives up its connection's turn for the place past the limit.
    ~CNetMemoryCap();
    CNetMemoryCap(CNetMemoryCap const&) = delete;
    CNetMemoryCap& operator=(CNetMemoryCap const&) = delete;

    // Takes n bytes when they fit under the limit. With `pastLimit` (the head
    // of an ordered list, which the later messages wait for, or of a reliable
    // one, whose messages wait for the room that its completion frees, so
    // that they can never shut it out) bytes that do not fit are taken whatever their size,
    // as long as nothing taken past the limit is still held and no head that
    // asked for that place before has its turn (the heads are known by their
    // connections' reserves). (Asking whether
    // what is held fits under the limit would shut a head out for good once
    // the limit is lowered below what the messages behind it hold.) So the
    // node never holds more than its limit, or what it held when the limit
    // was lowered, plus one message (MAX_MESSAGE bytes), however many
    // connections and lists it has, besides its connections' reserves.
    // Bytes that do not fit under the limit, the connection's `reserve` (a
    // cap made beside this one) takes when they fit in it, before a head is
    // let past; they are given back to the reserve. Only a refusal of all
    // three is counted.
    eTaken take(std::size_t n, bool pastLimit, CNetMemoryCap* reserve = nullptr);
    // Takes n bytes more for a message that holds `held` bytes taken as
    // `taken`: the same way when that admits them (the message past the
    // limit grows to its size), or else all of them anew as `take` takes
    // them, the `held` bytes then given back the old way. How the message's
    // bytes are taken now, or REFUSED with what it held left as it was.
    eTaken grow(std::size_t held, std::size_t n, eTaken taken, bool pastLimit, CNetMemoryCap* reserve = nullptr);
    // Gives back n bytes, taken past the limit or not; a reserve gives them
    // back to the cap it is within too. The place past the limit is free
    // again once all that was taken past it is given back.
    void give(std::size_t n, bool pastLimit);
    // Whether the message that holds the place past the limit is to give it
    // up: a head waits for the place, and the holder fell behind its pace
    // (the node's, asked of any cap within it).
    bool pastLimitWanted() const { return overall ? overall->pastLimitWanted() : place->holderBehind(); }
    // The node's clock (microseconds), which its ticks give the node's cap:
    // the place past the limit keeps its turns and its holder's pace by it.
    void passTime(unsigned long long now);
    void setLimit(std::size_t bytes) { limit.store(bytes, std::memory_order_relaxed); }
    std::size_t inUse() const { return held.load(std::memory_order_relaxed); }
    unsigned long long refusals() const { return refused.load(std::memory_order_relaxed); }

private:
    enum eRole { NODE, RESERVE, SHARE };

    CNetMemoryCap(eRole role, std::size_t limit, std::shared_ptr<CNetMemoryCap> overall);
    // Takes n bytes past the limit for a head of the connection whose
    // reserve is `waiter`, unless bytes taken so are held already or
    // another head's turn comes first.
    bool takePast(std::size_t n, CNetMemoryCap const* waiter);
    // A head (`pastLimit`) of the connection whose reserve is `reserve`
    // found room as `taken` without the place past the limit, for which it
    // may wait: it keeps its turn. Returns `taken`.
    eTaken roomFound(eTaken taken, bool pastLimit, CNetMemoryCap const* reserve);
    CNetMemoryCap& node() { return overall ? overall->node() : *this; }
    // Adds n bytes to the message that holds the place past the limit.
    void growPast(std::size_t n);
    // Takes n bytes when they fit under the limit, uncounted when not.
    bool takeWithin(std::size_t n);
    // What is held within the limit: all but what was taken past it.
    std::size_t heldWithin() const;
    // Whether a share takes n bytes more: at most its part of what the
    // other hosts leave of the node's cap.
    bool shareFits(std::size_t n) const;
    // Counts n bytes here and in every cap this one is within.
    void add(std::size_t n);
    // Counts n bytes more or fewer in `held`; a share that begins or ends
    // holding anything counts among the node's holders or leaves them.
    void hold(std::size_t n);
    void unhold(std::size_t n);
    eTaken refuse();

    eRole const role;
    // The cap that this reserve or share is within; null for a node's own.
    std::shared_ptr<CNetMemoryCap> const overall;
    std::atomic<std::size_t> limit;
    std::atomic<std::size_t> held{0};
    // Of `held`, what was taken past the limit: one message at most, whose
    // place it is while any of it is held.
    std::atomic<std::size_t> past{0};
    // A node's: the shares that hold anything, and who gets the place past
    // the limit.
    std::atomic<unsigned int> holders{0};
    std::unique_ptr<CPastCapPlace> const place;
    std::atomic<unsigned long long> refused{0};
};

}  // namespace Net
