// Messages in transit and the lists that keep them.
//
// A `CNetTask` is one message: its bytes with one flag per 8184-byte fragment
// (received, or acknowledged), its 16-bit id and the times that drive
// resending and abandoning. A `CNetTaskList` is a ring of tasks whose head has
// the lowest id still kept (`baseId`); a task's position is its id minus the
// base id, so a datagram finds its task without a search.
//
// Every datagram is hostile until checked: a size or fragment that disagrees
// with its task is refused, and what a connection may hold for reassembly is
// bounded (`TNetLimits`). Times are microseconds of the network clock, passed
// in by the caller, so the lists are driven in fake time by tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "include/general/system.h"
#include "include/io/net_flight.h"
#include "include/io/net_items.h"
#include "include/io/net_memory_cap.h"
#include "include/io/net_package.h"

namespace Net {

class CNetHost;
class CNetName;

// What the allocator holds for a block of n bytes: a header beside them,
// rounded up to 16 bytes, and never less than 32 (glibc's, where a block of
// a few bytes costs 32).
constexpr std::size_t heldBlock(std::size_t n)
{
    return std::max<std::size_t>(32, (n + sizeof(std::size_t) + 15) / 16 * 16);
}

// What a node of a tree of `Value`s (a std::set or std::map) holds: the
// value, its three links and its colour, as the allocator holds them.
template <class Value>
inline constexpr std::size_t TREE_NODE = heldBlock(sizeof(Value) + 4 * sizeof(void*));
// What an unreliable list files a message under for abandonment: its time
// and its sequence number.
using TNetFiling = std::pair<unsigned long long, std::uint64_t>;

// What a message is charged at the least, in every list: what the node
// holds for it, as the allocator holds it, however little of the message
// its datagram brings: its task, its flags, the record of its pieces and a
// piece of a few bytes, and the node that files it in an unreliable list
// (the task's constructor checks that it covers them). A message that waits
// for an earlier one, or for its own missing fragments, thus counts against
// the caps like its bytes.
inline constexpr std::size_t LEAST_CHARGE = 384;

// What a message of `size` bytes is charged once `received` bytes of it have
// arrived: those bytes and its fragment flags (one a fragment, which even a
// datagram of a few bytes makes a message of the largest size hold), never
// more than its size, and at least LEAST_CHARGE. A peer thus pays for what
// it sent, not for what it says it will send; and the node holds for a
// message at most twice its charge, since what it holds besides the bytes
// and flags is within the least.
constexpr std::size_t messageCharge(unsigned int size, std::size_t received)
{
    unsigned int const fragments = fragmentCount(size);
    std::size_t const flags = fragments > 1 ? fragments : 0;
    return std::max(LEAST_CHARGE, std::min<std::size_t>(size, received + flags));
}

// Ids more than this far beyond a list's last task are ignored.
inline constexpr unsigned int GAP_WINDOW = 8192;
// The positions a list holds at most, gaps included.
inline constexpr unsigned int LIST_CAPACITY = 0xFFFF;
// An id up to this far behind a list's base id is an old message (delivered,
// dropped or acknowledged); further behind it reads as far ahead. Senders keep
// fewer reliable messages than this unacknowledged, so the two never mix.
inline constexpr unsigned int ID_HALF_RANGE = 0x8000;
// Abandon an incomplete unreliable message silent for more than this.
inline constexpr unsigned long long STALE_DELAY = 1000000;

// What a connection holds of what was written to it, at the most: a
// message of the largest size, or as many smaller ones. A writer faster
// than its path is told so by `write` (FULL) once this is held, and the
// path's backlog stays within what it carries in a few seconds at a few
// Mbit/s, instead of growing with what is written.
inline constexpr std::size_t OUTGOING_BYTES = std::size_t{16} << 20;

// What one connection may hold. The ids a list spans, gaps included, count
// against the task caps (a gap holds only its slot); what incoming messages
// hold of the fragments that arrived, and what their lists hold for them
// (their ring beyond the least one, their runs of gaps), against the byte cap,
// except the head of a list, which is always admitted so that a list whose
// later messages wait for it can never lock itself up. Above these, the
// node's cap (CNetMemoryCap) bounds what all its connections hold together;
// the head of an ordered or a reliable list gets past it too, within the
// bound it keeps,
// and what the full cap refuses the connection's reserve takes if it fits.
struct TNetLimits {
    unsigned int maxMessage = MAX_MESSAGE;
    std::size_t reassemblyBytes = std::size_t{32} << 20;
    std::size_t reserveBytes = CONNECTION_RESERVE;
    // Per incoming list.
    unsigned int incomingTasks = 16384;
    // Per outgoing reliable list: a full list refuses new messages.
    unsigned int outgoingTasks = ID_HALF_RANGE;
    // The bytes of the reliable messages that a connection holds to send or
    // to see acknowledged; a message beyond them is refused while it holds
    // any (see OUTGOING_BYTES).
    std::size_t outgoingBytes = OUTGOING_BYTES;
};

// Whether `length` bytes are exactly the share of fragment `index` in a
// message of `size` bytes (8184, or the rest for the last one): no other
// fragment is ever stored.
constexpr bool fitsMessage(unsigned int size, unsigned int index, unsigned int length)
{
    return index < fragmentCount(size) && length == fragmentLength(size, index);
}

// One fragment of a message as it goes on the wire.
struct TNetFragment {
    unsigned char const* data;  // the whole message
    unsigned int size;
    unsigned short index;
    unsigned short id;
    unsigned short channel;
    unsigned char mode;
};

// The datagram that carries a fragment: its header, and its payload within
// the message's own bytes (null when empty).
struct TFragmentDatagram {
    unsigned char header[HEADER_SIZE];
    unsigned char const* payload;
    unsigned int length;
};
TFragmentDatagram datagramOf(TNetFragment const& fragment);

// Sends the fragment from the message's own bytes; false when the socket
// refused it.
bool sendFragment(CNetHost& host, CNetName const& to, TNetFragment const& fragment);

// Bytes held in incoming message buffers, against a limit, and against the
// whole node's cap when the connection was given one, with a reserve of
// `reserveBytes` within it for what the full cap refuses.
class CNetBudget {
public:
    // How far a buffer may go: within both limits; past this one (the head
    // of a list); past the node's cap too (the head of an ordered or a
    // reliable list).
    enum eAdmit { WITHIN, PAST_LIMIT, PAST_CAP };

    explicit CNetBudget(std::size_t limit, std::shared_ptr<CNetMemoryCap> memoryCap = nullptr,
                        std::size_t reserveBytes = 0);
    // Takes n bytes when this limit and the node's cap or the reserve admit
    // them: how the cap took them (TAKEN without one), or REFUSED.
    CNetMemoryCap::eTaken take(std::size_t n, eAdmit admit);
    // Takes n bytes more for a message charged `charged` bytes as `taken`
    // (see CNetMemoryCap::grow): how its bytes are taken now, or REFUSED.
    CNetMemoryCap::eTaken grow(std::size_t charged, std::size_t n, CNetMemoryCap::eTaken taken, eAdmit admit);
    // Gives back n bytes, taken as `taken` tells.
    void give(std::size_t n, CNetMemoryCap::eTaken taken);
    // Gives back n bytes of a message that is complete. The cap that took
    // them (the node's, or the reserve) keeps them with the message: it is
    // returned (null without one).
    std::shared_ptr<CNetMemoryCap> handOver(std::size_t n, CNetMemoryCap::eTaken taken)
    {
        held -= n;
        return holder(taken);
    }
    std::size_t inUse() const { return held; }
    // Whether the holder of the node's one place past its cap is behind its
    // pace while another head waits for the place.
    bool pastCapWanted() const { return memoryCap && memoryCap->pastLimitWanted(); }

private:
    std::shared_ptr<CNetMemoryCap> const& holder(CNetMemoryCap::eTaken taken) const
    {
        return taken == CNetMemoryCap::TAKEN_IN_RESERVE ? reserve : memoryCap;
    }

    std::size_t limit;
    std::size_t held = 0;
    std::shared_ptr<CNetMemoryCap> memoryCap;
    // Shared with the messages it holds, which may outlive the connection.
    std::shared_ptr<CNetMemoryCap> reserve;
};

// One value per fragment of a message, held inside the task for a message
// of a single fragment (most of them), so that such a task allocates only
// its bytes.
template <class T>
class CFragmentValues {
public:
    // `count` values, each `value`.
    void reset(unsigned short count, T value)
    {
        many = count > 1 ? std::make_unique<T[]>(count) : nullptr;
        std::fill_n(values(), count, value);
    }
    T& operator[](unsigned short index) { return values()[index]; }

private:
    T* values() { return many ? many.get() : &one; }

    T one{};
    std::unique_ptr<T[]> many;
};

class CNetTask {
public:
    // NO_ROOM: the fragment fits its message, but the budget refused it.
    enum eStore { STORED, DUPLICATE, REFUSED, NO_ROOM };

    // An incoming message of `size` bytes; `charged` bytes were charged to
    // `budget` (when given, as `taken` tells) for its first fragment, and
    // each fragment stored is charged there too (messageCharge), until it is
    // delivered or the task is deleted.
    CNetTask(unsigned short id, unsigned int size, unsigned long long now, CNetBudget* budget,
             CNetMemoryCap::eTaken taken = CNetMemoryCap::TAKEN, std::size_t charged = 0);
    // An outgoing message: a copy of the data, made at `now`, no fragment
    // sent yet.
    CNetTask(unsigned short id, unsigned short channel, void const* data, unsigned int size, unsigned long long now);
    virtual ~CNetTask();
    CNetTask(CNetTask const&) = delete;
    CNetTask& operator=(CNetTask const&) = delete;

    // Stores one received fragment. Only a fragment of exactly its share of
    // the message (8184 bytes, or the rest for the last one) is stored, so a
    // delivered message has no byte that did not arrive. A fragment already
    // stored is a duplicate and changes nothing. A new fragment is charged to
    // the budget as far as `admit` lets it go (where the message stands in
    // its list); refused, it is not stored.
    eStore insert(unsigned short index, void const* data, unsigned int length, unsigned long long now,
                  CNetBudget::eAdmit admit = CNetBudget::WITHIN);
    // An acknowledgement of an outgoing fragment; closes the task when
    // complete. Whether it marked a fragment not marked before.
    bool confirm(unsigned short index);
    bool finished() const { return doneCount == fragmentCount; }
    bool deliverable() const { return !closed && finished(); }
    // The message for delivery, with the buffer handed over; closes the task.
    // Null when the task cannot be delivered.
    CTransferItem* get();
    // Abandons an incoming message: closed, its bytes freed.
    void abandon();
    // Outgoing: fragment `index` as it goes on the wire in `mode`.
    TNetFragment fragment(unsigned short index, unsigned char mode) const
    {
        return {buffer.get(), size, index, id, channel, mode};
    }
    // Outgoing: whether fragment `index` was acknowledged; the number of its
    // last sending (0 before the first), which the connection's flight keeps.
    bool acknowledged(unsigned short index) { return fragmentFlags[index]; }
    std::uint64_t lastSending(unsigned short index) { return sendings[index]; }
    void sentAs(unsigned short index, std::uint64_t sending) { sendings[index] = sending; }

    unsigned short getId() const { return id; }
    unsigned int getSize() const { return size; }
    unsigned short getFragmentCount() const { return fragmentCount; }
    unsigned short getDoneCount() const { return doneCount; }
    unsigned long long getTime() const { return time; }
    bool isClosed() const { return closed; }
    void close() { closed = true; }
    // An incoming message that holds the node's one place past its cap.
    bool holdsPastCap() const { return budget && taken == CNetMemoryCap::TAKEN_PAST_LIMIT; }

    TNetHandler handler = nullptr;

private:
    friend class CNetTaskList;

    // A fragment's bytes as they arrived, until the message is complete.
    struct TPiece {
        unsigned short index;
        std::unique_ptr<unsigned char[]> bytes;
    };

    void allocate(unsigned int size, CNetBudget* budget, CNetMemoryCap::eTaken taken, std::size_t charged);
    // Charges what the message holds once `length` more bytes are stored.
    bool charge(unsigned int length, CNetBudget::eAdmit admit);
    // Keeps a new fragment's bytes: an incoming message is held as the
    // pieces that arrived, whatever size it declares, and made whole when
    // its last fragment arrives.
    void store(unsigned short index, void const* data, unsigned int length);
    void releaseBuffer();

    unsigned int size = 0;
    std::unique_ptr<unsigned char[]> buffer;
    std::vector<TPiece> pieces;
    CFragmentValues<unsigned char> fragmentFlags;
    CNetBudget* budget = nullptr;  // charged with `charged` until delivered or deleted
    std::size_t charged = 0;
    CNetMemoryCap::eTaken taken = CNetMemoryCap::TAKEN;  // and how the cap took them
    std::size_t received = 0;  // the bytes of the fragments stored
    unsigned short doneCount = 0;
    unsigned short fragmentCount = 0;
    unsigned short channel = 0;
    // Outgoing: the number of each fragment's last sending.
    CFragmentValues<std::uint64_t> sendings;
    // Incoming: when it was made or last received a fragment; outgoing: when
    // it was made.
    unsigned long long time = 0;
    // When its list last filed it to be looked at for abandonment.
    unsigned long long filedAt = 0;
    bool closed = false;
    unsigned short id;
};

// The tasks of one list, each at the slot of its id in a ring, from the base
// id on. The ring's size is a power of two that follows the ids the list
// spans: it doubles when they outgrow it and halves when they fall to a
// quarter of it, so a task's slot is still its id masked, while a list of a
// few messages holds a few slots and an empty one none. The ids between
// tasks are gaps (messages of which no datagram has arrived yet): an empty
// slot, which holds nothing besides, so what a peer makes a list hold is what
// arrived and the slots its ids span, all of it charged to the connection's
// budget but the least ring. A message done with (delivered or
// acknowledged, or given up) is deleted at once and its slot marked, until it
// leaves at the head. The walks that every datagram of an unreliable mode
// causes look only at what changed or fell due: a run of gaps or a message is
// looked at for abandonment when it is a second old, a message for delivery
// when a datagram of it arrived; a run of gaps is given up and leaves the
// head in one step each, however many ids it spans; the ring itself is never
// walked.
class CNetTaskList {
public:
    // Where an incoming datagram belongs: its open task, or none. `old` tells
    // that the id is a message already delivered or given up, whose
    // duplicates are acknowledged so that the sender stops resending them.
    // `admit` tells how far the datagram's bytes may go past the budget's
    // limits: as far as the task's place in the list lets them.
    struct TLocated {
        CNetTask* task = nullptr;
        bool old = false;
        CNetBudget::eAdmit admit = CNetBudget::WITHIN;
        // None, because the budget had no room for what it brings.
        bool noRoom = false;
    };

    CNetTaskList() = default;
    ~CNetTaskList();
    CNetTaskList(CNetTaskList const&) = delete;
    CNetTaskList& operator=(CNetTaskList const&) = delete;

    // Outgoing: under the mutex, a task with the next id (base id + elements).
    // The id, or nothing when `limit` messages are waiting already: the
    // message is refused, never sent under an id that another message takes.
    std::optional<unsigned short> append(unsigned short channel, void const* data, unsigned int size,
                                         unsigned long long now, unsigned int limit);
    // Incoming, in the list of messages of `mode`: the task for a datagram of
    // `id` and `size` that brings `length` bytes (see TLocated). A gap
    // before `id` is left empty (an unreliable ordered list that holds
    // nothing gives it up at once); at most `limit` ids are spanned, a new
    // message is charged to `budget` for what its datagram brings and the
    // list for the slots and the run of gaps it adds, which are never let
    // past a limit (a head needs none: the least ring is the list's own). The
    // head's bytes are always admitted by the budget and, in an ordered
    // list, whose later messages wait for it, or a reliable one, whose
    // messages wait for the room that the head's completion frees, past the
    // node's cap too. A new
    // message that the budget refuses is, in an unreliable ordered list, left
    // as a gap like a lost one: nothing resends it, and the list gives the
    // gap up and moves on. An unreliable list that holds nothing more takes
    // a datagram beyond its window as where its sender has got to when the
    // one before it was beyond the window too and at most the window behind
    // it: the sender lost more than the window, and the list starts again at
    // that earlier id. A single stray id is ignored, and so is an id that
    // has left the list: the list resumes only ahead of itself.
    TLocated locate(unsigned short id, unsigned int size, unsigned int length, unsigned long long now,
                    unsigned int limit, CNetBudget& budget, unsigned char mode);
    // Incoming: gives up a task that `locate` returned (a message for a
    // closed channel), so that the messages behind it flow.
    void abandon(CNetTask* task);
    // Outgoing: what an acknowledgement did. `marked`: it marked a fragment
    // not marked before of a message that the list holds (a repeat, or an id
    // or index that the list does not hold, tells nothing of what the peer
    // receives); then the number of that fragment's last sending and its
    // datagram's bytes, and `completed` the size of the message it made
    // whole, if it did.
    struct TConfirmed {
        bool marked = false;
        std::uint64_t sending = 0;
        std::size_t bytes = 0;
        std::optional<unsigned int> completed;
        explicit operator bool() const { return marked; }
    };
    // Outgoing: an acknowledgement; drops the acknowledged tasks at the head.
    TConfirmed confirm(unsigned short id, unsigned short index);
    // Outgoing: a fragment that has never been sent, the list's messages
    // oldest first; `firstSent` moves past it once it went.
    struct TUnsent {
        CNetTask* task;
        std::uint64_t message;
        unsigned short index;
    };
    // The cursor is the sender's: both run under the connection's send lock.
    std::optional<TUnsent> firstUnsent();
    void firstSent() { ++unsentIndex; }
    // Outgoing: the open message of sequence number `message` (its place
    // since the list began), or null once it is done with.
    CNetTask* openMessage(std::uint64_t message);
    // Incoming: the next deliverable message, from the head only when ordered.
    CTransferItem* getFinished(bool ordered);
    // Incoming unreliable: drops what is stale at the head, closes what is
    // stale behind it; an ordered list gives up a gap at its head at once.
    void timeOutClose(unsigned long long now, bool ordered);
    // Deletes every task and sets the base id to 0.
    void reset();

    // Both may be read from any thread (how far an outgoing list has got).
    unsigned short getBaseId() const;
    // Outgoing: the fragments of its messages not acknowledged yet.
    std::size_t unacknowledged() const;
    // The ids spanned, from the base id to the last task, gaps included.
    unsigned int elements() const;
    // The task at `position` from the base id: null for a gap; a message done
    // with reads as a closed task (complete when it was delivered).
    CNetTask const* at(unsigned short position) const;
    // What the list's upkeep has cost so far: the tasks and runs of gaps its
    // walks looked at, each once per step it took part in; and the ids it has
    // taken in. Each task and each run is looked at no more than twice (given
    // up, dropped) and each call of it a few times, whatever the list holds
    // and whatever the ids of its datagrams.
    unsigned long long visits() const { return visited; }
    unsigned long long idsTaken() const { return taken; }

private:
    // Ids spanned by gaps that arrived together, from the sequence number
    // that files the run up to `end`, given up when a second old.
    struct TGapRun {
        std::uint64_t end;
        unsigned long long time;
    };

public:
    // What a list is charged for a slot of its ring beyond the least ring
    // (one block of them all), and for a run of gaps (the tree node that
    // files it).
    static constexpr std::size_t SLOT_UPKEEP = sizeof(CNetTask*);
    static constexpr std::size_t RUN_UPKEEP = TREE_NODE<std::pair<std::uint64_t const, TGapRun>>;
    // The smallest ring a list makes, for a few messages without a resize:
    // part of its connection's own cost, uncharged.
    static constexpr unsigned int LEAST_SLOTS = 8;

private:

    unsigned short baseId() const { return static_cast<unsigned short>(baseSeq); }
    CNetTask*& slot(unsigned int position) const { return slotOf(baseSeq + position); }
    CNetTask*& slotOf(std::uint64_t seq) const { return slots[seq & (ringSize - 1)]; }
    // Moves the tasks to a ring of `size` slots (none for 0).
    void resize(unsigned int size);
    // Grows the ring to hold `span` ids.
    void fit(unsigned int span);
    // Adds `gaps` empty ids at the end of the list of messages of `mode`,
    // with room for `more` ids behind them; in an unreliable list they are
    // given up a second after `now`.
    void extend(unsigned int gaps, unsigned int more, unsigned long long now, unsigned char mode);
    // Adds the task at the end.
    void push(CNetTask* task);
    // Drops the task at the head, or the run of gaps there.
    void dropHead();
    // Drops the head while it is done with.
    void dropDoneHeads();
    // Deletes the task at `seq` and leaves `mark` in its slot.
    void retire(std::uint64_t seq, CNetTask* mark);
    void file(CNetTask* task, std::uint64_t seq, unsigned long long time);
    void unfile(CNetTask const* task, std::uint64_t seq);
    // Whether the gap at `seq` was given up.
    bool givenUp(std::uint64_t seq) const { return seq < gapsGivenUp; }
    // Whether taking the gap at `seq` out of its run splits the run in two.
    bool splits(std::uint64_t seq) const;
    // Takes the gap at `seq` out of its run: a datagram of it arrived.
    void fill(std::uint64_t seq);
    // Closes every gap and incomplete message a second old or more.
    void abandonStale(unsigned long long now);
    // What the list holds besides its tasks, with a ring of `ring` slots and
    // `runs` runs of gaps: the slots beyond the least ring, which is its
    // connection's own, and the runs. The list charges it to its
    // connection's budget before it grows (for `span` ids and `runs` runs
    // more), and gives back what it no longer holds.
    static std::size_t upkeep(unsigned int ring, std::size_t runs);
    bool chargeUpkeep(CNetBudget& budget, unsigned int span, std::size_t runs);
    void settleUpkeep();
    // Whether the stray id remembered and `id` show the sender beyond the
    // window; then the list starts at the stray id.
    bool resumes(unsigned short id);
    void clear();

    std::unique_ptr<CNetTask*[]> slots;
    unsigned int ringSize = 0;
    std::uint64_t baseSeq = 0;  // ids dropped from the head so far; the base id is its low 16 bits
    unsigned int count = 0;
    // Unreliable lists: what may fall due, and the datagrams since the last
    // delivery (unordered ones). Runs of gaps are filed by their first
    // sequence number, which is also the order they were made in, so those
    // given up are always the first ones: the gaps before `gapsGivenUp`.
    // Tasks are filed by (time, sequence number).
    std::map<std::uint64_t, TGapRun> gapRuns;
    std::uint64_t gapsGivenUp = 0;
    std::set<TNetFiling> filed;
    std::set<std::uint64_t> arrived;
    std::optional<unsigned short> stray;
    // The upkeep charged, to which budget and how (incoming lists).
    CNetBudget* upkeepBudget = nullptr;
    std::size_t upkeepCharged = 0;
    CNetMemoryCap::eTaken upkeepTaken = CNetMemoryCap::TAKEN;
    unsigned long long visited = 0;
    unsigned long long taken = 0;
    // Outgoing: the fragments of the messages held that wait for their
    // acknowledgement, and the next fragment to go for the first time.
    std::size_t waiting = 0;
    std::uint64_t unsentMessage = 0;
    unsigned short unsentIndex = 0;
    // Outgoing lists are appended to by sending threads and shortened by the
    // receive thread; incoming lists belong to the receive thread alone.
    mutable System::CMutex mutex;
};

}  // namespace Net
