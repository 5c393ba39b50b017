#include "include/general/link_anchor.h"
#include "include/io/net_task.h"

#include <bit>
#include <cstring>

#include "include/io/net_host.h"

namespace Net {

TFragmentDatagram datagramOf(TNetFragment const& fragment)
{
    unsigned int const size = fragment.size;
    bool const first = fragment.index == 0;
    TFragmentDatagram datagram{};
    TNetPackageHead{static_cast<unsigned char>(fragment.mode | KIND_DATA | (first ? KIND_FIRST : 0)), size,
                    first ? fragment.channel : fragment.index, fragment.id}
        .write(datagram.header);
    datagram.length = fragmentLength(size, fragment.index);
    datagram.payload = datagram.length ? fragment.data + std::size_t{fragment.index} * FRAGMENT_SIZE : nullptr;
    return datagram;
}

bool sendFragment(CNetHost& host, CNetName const& to, TNetFragment const& fragment)
{
    TFragmentDatagram const datagram = datagramOf(fragment);
    return host.sendDatagram(to, datagram.header, datagram.payload, datagram.length);
}

CNetBudget::CNetBudget(std::size_t limit, std::shared_ptr<CNetMemoryCap> memoryCap, std::size_t reserveBytes)
    : limit(limit), memoryCap(std::move(memoryCap)),
      reserve(this->memoryCap && reserveBytes ? std::make_shared<CNetMemoryCap>(reserveBytes, this->memoryCap)
                                              : nullptr)
{
}

CNetMemoryCap::eTaken CNetBudget::take(std::size_t n, eAdmit admit)
{
    if (admit == WITHIN && n > limit - std::min(held, limit))
        return CNetMemoryCap::REFUSED;
    CNetMemoryCap::eTaken const taken =
        memoryCap ? memoryCap->take(n, admit == PAST_CAP, reserve.get()) : CNetMemoryCap::TAKEN;
    if (taken != CNetMemoryCap::REFUSED)
        held += n;
    return taken;
}

CNetMemoryCap::eTaken CNetBudget::grow(std::size_t charged, std::size_t n, CNetMemoryCap::eTaken taken,
                                       eAdmit admit)
{
    if (admit == WITHIN && n > limit - std::min(held, limit))
        return CNetMemoryCap::REFUSED;
    CNetMemoryCap::eTaken const now =
        memoryCap ? memoryCap->grow(charged, n, taken, admit == PAST_CAP, reserve.get()) : CNetMemoryCap::TAKEN;
    if (now != CNetMemoryCap::REFUSED)
        held += n;
    return now;
}

void CNetBudget::give(std::size_t n, CNetMemoryCap::eTaken taken)
{
    held -= n;
    if (CNetMemoryCap* cap = holder(taken).get())
        cap->give(n, taken == CNetMemoryCap::TAKEN_PAST_LIMIT);
}

CNetTask::CNetTask(unsigned short id, unsigned int size, unsigned long long now, CNetBudget* budget,
                   CNetMemoryCap::eTaken taken, std::size_t charged)
    : time(now), id(id)
{
    // Flags and a piece of up to 16 bytes each.
    static_assert(LEAST_CHARGE >= heldBlock(sizeof(CNetTask)) + heldBlock(sizeof(TPiece)) + 2 * heldBlock(16) +
                                      TREE_NODE<TNetFiling>,
                  "the least charge covers what the node holds for a message of which a few bytes arrived");
    allocate(size, budget, taken, charged);
}

CNetTask::CNetTask(unsigned short id, unsigned short channel, void const* data, unsigned int size,
                   unsigned long long now)
    : channel(channel), time(now), id(id)
{
    allocate(size, nullptr, CNetMemoryCap::TAKEN, 0);
    sendings.reset(fragmentCount, 0);
    if (size) {
        buffer = std::make_unique_for_overwrite<unsigned char[]>(size);
        std::memcpy(buffer.get(), data, size);
    }
}

CNetTask::~CNetTask()
{
    releaseBuffer();
}

void CNetTask::allocate(unsigned int size, CNetBudget* budget, CNetMemoryCap::eTaken taken, std::size_t charged)
{
    this->charged = charged;
    this->size = size;
    fragmentCount = static_cast<unsigned short>(Net::fragmentCount(size));
    fragmentFlags.reset(fragmentCount, 0);
    doneCount = 0;
    this->budget = budget;
    this->taken = taken;
}

bool CNetTask::charge(unsigned int length, CNetBudget::eAdmit admit)
{
    std::size_t const due = messageCharge(size, received + length);
    if (!budget || due <= charged)
        return true;
    CNetMemoryCap::eTaken const now = budget->grow(charged, due - charged, taken, admit);
    if (now == CNetMemoryCap::REFUSED)
        return false;
    charged = due;
    taken = now;
    return true;
}

void CNetTask::releaseBuffer()
{
    if (budget)
        budget->give(charged, taken);
    buffer.reset();
    pieces.clear();
    pieces.shrink_to_fit();
    budget = nullptr;
}

void CNetTask::store(unsigned short index, void const* data, unsigned int length)
{
    if (fragmentCount == 1) {
        buffer = std::make_unique_for_overwrite<unsigned char[]>(length);
        std::memcpy(buffer.get(), data, length);
        return;
    }
    auto bytes = std::make_unique_for_overwrite<unsigned char[]>(length);
    std::memcpy(bytes.get(), data, length);
    pieces.push_back({index, std::move(bytes)});
    if (doneCount + 1 < fragmentCount)
        return;
    // Complete: the message in one piece for its handler.
    buffer = std::make_unique_for_overwrite<unsigned char[]>(size);
    for (TPiece const& piece : pieces)
        std::memcpy(buffer.get() + std::size_t{piece.index} * FRAGMENT_SIZE, piece.bytes.get(),
                    fragmentLength(size, piece.index));
    pieces.clear();
    pieces.shrink_to_fit();
}

CNetTask::eStore CNetTask::insert(unsigned short index, void const* data, unsigned int length,
                                  unsigned long long now, CNetBudget::eAdmit admit)
{
    if (closed || !fitsMessage(size, index, length))
        return REFUSED;
    if (fragmentFlags[index])
        return DUPLICATE;
    if (!charge(length, admit))
        return NO_ROOM;
    received += length;
    if (length)
        store(index, data, length);
    fragmentFlags[index] = 1;
    ++doneCount;
    time = now;
    return STORED;
}

bool CNetTask::confirm(unsigned short index)
{
    if (index >= fragmentCount || fragmentFlags[index])
        return false;
    fragmentFlags[index] = 1;
    if (++doneCount == fragmentCount)
        closed = true;
    return true;
}

CTransferItem* CNetTask::get()
{
    if (!deliverable())
        return nullptr;
    // The bytes go on with the message, charged to the cap that took them
    // until it is delivered; what was charged beyond them comes back now.
    std::shared_ptr<CNetMemoryCap> memoryCap;
    if (budget && buffer) {
        budget->give(charged - size, taken);
        memoryCap = budget->handOver(size, taken);
    } else if (budget) {
        budget->give(charged, taken);
    }
    bool const pastLimit = memoryCap && taken == CNetMemoryCap::TAKEN_PAST_LIMIT;
    budget = nullptr;
    closed = true;
    return new CTransferItem(std::move(buffer), size, handler, std::move(memoryCap), pastLimit);
}

void CNetTask::abandon()
{
    closed = true;
    releaseBuffer();
}

namespace {

// What `locate` tells of a datagram that the budget had no room for.
constexpr CNetTaskList::TLocated WITHOUT_ROOM{nullptr, false, CNetBudget::WITHIN, true};

// The marks of a message done with: one shared task each, never changed,
// and never deleted, so that a list destroyed at exit still tells them.
CNetTask* doneMark()
{
    static CNetTask* const mark = [] {
        auto* task = new CNetTask(0, 0, 0, nullptr);
        task->insert(0, nullptr, 0, 0);
        task->close();
        return task;
    }();
    return mark;
}

CNetTask* abandonedMark()
{
    static CNetTask* const mark = [] {
        auto* task = new CNetTask(0, 1, 0, nullptr);
        task->abandon();
        return task;
    }();
    return mark;
}

bool isMark(CNetTask const* task)
{
    return task == doneMark() || task == abandonedMark();
}

// More than STALE_DELAY before `now`; a time after `now` counts as fresh.
bool stale(unsigned long long time, unsigned long long now)
{
    return now > time && now - time > STALE_DELAY;
}

}  // namespace

CNetTaskList::~CNetTaskList()
{
    clear();
}

std::optional<unsigned short> CNetTaskList::append(unsigned short channel, void const* data, unsigned int size,
                                                   unsigned long long now, unsigned int limit)
{
    System::CMutexGuard guard(mutex);
    if (count >= std::min(limit, LIST_CAPACITY))
        return std::nullopt;
    auto const id = static_cast<unsigned short>(baseSeq + count);
    push(new CNetTask(id, channel, data, size, now));
    waiting += Net::fragmentCount(size);
    return id;
}

CNetTaskList::TLocated CNetTaskList::locate(unsigned short id, unsigned int size, unsigned int length,
                                            unsigned long long now, unsigned int limit, CNetBudget& budget,
                                            unsigned char mode)
{
    bool const reliable = mode & KIND_RELIABLE;
    auto position = static_cast<unsigned short>(id - baseId());
    // An id that has left the list (a late copy, or a sender off the path)
    // is ignored, and leaves a resume under way alone. In an unreliable list
    // that is an id behind the base that the list has passed; one it never
    // passed lies ahead of it, where a sender that lost more than half the
    // ids has got to.
    if (position >= ID_HALF_RANGE && (reliable || 0x10000u - position <= baseSeq))
        return {nullptr, true};
    bool const beyond = position >= count && position - count > GAP_WINDOW;
    if (!reliable && beyond) {
        if (!resumes(id))
            return {};
        position = static_cast<unsigned short>(id - baseId());
    } else {
        stray.reset();
    }
    // The head of a list whose messages wait for it (ordered), or for room
    // that only the completion of what arrived frees (reliable: it is
    // charged as its fragments arrive, and nothing gives it up), gets past
    // the node's cap, so that no list locks itself up. An unreliable
    // unordered message waits for nothing: one refused is given up.
    CNetBudget::eAdmit admit = CNetBudget::WITHIN;
    if (position == 0)
        admit = mode == MODE_UNRELIABLE ? CNetBudget::PAST_LIMIT : CNetBudget::PAST_CAP;
    std::uint64_t const seq = baseSeq + position;
    std::size_t const charge = messageCharge(size, length);
    if (position < count) {
        CNetTask*& task = slot(position);
        if (task ? task->isClosed() : givenUp(seq))
            return {nullptr, true};
        if (!task) {
            if (!chargeUpkeep(budget, count, !reliable && splits(seq)))
                return WITHOUT_ROOM;
            CNetMemoryCap::eTaken const took = budget.take(charge, admit);
            if (took != CNetMemoryCap::REFUSED) {
                task = new CNetTask(id, size, now, &budget, took, charge);
                if (!reliable) {
                    fill(seq);
                    file(task, seq, now);
                }
            }
            settleUpkeep();
            if (!task)
                return WITHOUT_ROOM;
        } else if (task->getSize() != size) {
            return {};
        }
        if (!(mode & KIND_ORDERED))
            arrived.insert(seq);
        return {task, false, admit};
    }
    unsigned int const gap = position - count;
    if (gap > GAP_WINDOW || count + gap + 1 > std::min(limit, LIST_CAPACITY))
        return {};
    // The slots of the gap and the task, and in an unreliable list the run
    // of the gap, before the message: without them it is not kept.
    bool const movesBase = mode == MODE_ORDERED && count == 0;
    unsigned int const span = movesBase ? 1 : count + gap + 1;
    if (!chargeUpkeep(budget, span, !reliable && gap && !movesBase))
        return WITHOUT_ROOM;
    CNetMemoryCap::eTaken const took = budget.take(charge, admit);
    if (took == CNetMemoryCap::REFUSED) {
        // A reliable message is sent again; an unreliable one is not, so in
        // an ordered list it leaves a gap, given up like that of a lost
        // message, or the messages behind it would wait for it for good.
        // (Without the room for that gap, the next message makes it.)
        if (mode == MODE_ORDERED && (movesBase || chargeUpkeep(budget, span, 1)))
            extend(gap + 1, 0, now, mode);
        settleUpkeep();
        return WITHOUT_ROOM;
    }
    auto* task = new CNetTask(id, size, now, &budget, took, charge);
    // The gap and the task in one resize.
    extend(gap, 1, now, mode);
    push(task);
    settleUpkeep();
    if (!reliable)
        file(task, seq, now);
    if (!(mode & KIND_ORDERED))
        arrived.insert(seq);
    return {task, false, admit};
}

std::size_t CNetTaskList::upkeep(unsigned int ring, std::size_t runs)
{
    return (ring - std::min(ring, LEAST_SLOTS)) * SLOT_UPKEEP + runs * RUN_UPKEEP;
}

bool CNetTaskList::chargeUpkeep(CNetBudget& budget, unsigned int span, std::size_t runs)
{
    unsigned int const ring = span > ringSize ? std::bit_ceil(std::max(span, LEAST_SLOTS)) : ringSize;
    std::size_t const due = upkeep(ring, gapRuns.size() + runs);
    if (due <= upkeepCharged)
        return true;
    // Never past the node's cap: a head needs no more than the least ring,
    // which is its connection's own.
    CNetMemoryCap::eTaken const now = budget.grow(upkeepCharged, due - upkeepCharged, upkeepTaken, CNetBudget::WITHIN);
    if (now == CNetMemoryCap::REFUSED)
        return false;
    upkeepBudget = &budget;
    upkeepCharged = due;
    upkeepTaken = now;
    return true;
}

void CNetTaskList::settleUpkeep()
{
    std::size_t const due = upkeep(ringSize, gapRuns.size());
    if (!upkeepBudget || due >= upkeepCharged)
        return;
    upkeepBudget->give(upkeepCharged - due, upkeepTaken);
    upkeepCharged = due;
}

bool CNetTaskList::resumes(unsigned short id)
{
    bool const continues = stray && static_cast<unsigned short>(id - *stray) <= GAP_WINDOW;
    dropDoneHeads();
    if (!continues || count) {
        stray = id;
        return false;
    }
    // Everything behind the stray id is given up, as lost messages are.
    baseSeq += static_cast<unsigned short>(*stray - baseId());
    gapRuns.clear();
    settleUpkeep();
    stray.reset();
    return true;
}

CNetTask const* CNetTaskList::at(unsigned short position) const
{
    CNetTask const* task = slot(position);
    // A gap given up reads as a message given up.
    return task || !givenUp(baseSeq + position) ? task : abandonedMark();
}

unsigned short CNetTaskList::getBaseId() const
{
    System::CMutexGuard guard(mutex);
    return static_cast<unsigned short>(baseSeq);
}

std::size_t CNetTaskList::unacknowledged() const
{
    System::CMutexGuard guard(mutex);
    return waiting;
}

unsigned int CNetTaskList::elements() const
{
    System::CMutexGuard guard(mutex);
    return count;
}

void CNetTaskList::resize(unsigned int size)
{
    std::unique_ptr<CNetTask*[]> moved = size ? std::make_unique<CNetTask*[]>(size) : nullptr;
    for (std::uint64_t seq = baseSeq; seq < baseSeq + count; ++seq)
        moved[seq & (size - 1)] = slotOf(seq);
    slots = std::move(moved);
    ringSize = size;
}

void CNetTaskList::fit(unsigned int span)
{
    if (span > ringSize)
        resize(std::bit_ceil(std::max(span, LEAST_SLOTS)));
}

void CNetTaskList::extend(unsigned int gaps, unsigned int more, unsigned long long now, unsigned char mode)
{
    // An unreliable ordered list gives up a gap at its head at once, so an
    // empty one moves its base past the gap instead of holding it.
    if (mode == MODE_ORDERED && count == 0) {
        baseSeq += gaps;
        gaps = 0;
    }
    fit(count + gaps + more);
    if (gaps && !(mode & KIND_RELIABLE))
        gapRuns.emplace_hint(gapRuns.end(), baseSeq + count, TGapRun{baseSeq + count + gaps, now});
    count += gaps;
    taken += gaps;
}

void CNetTaskList::push(CNetTask* task)
{
    fit(count + 1);
    slot(count) = task;
    ++count;
    ++taken;
}

void CNetTaskList::file(CNetTask* task, std::uint64_t seq, unsigned long long time)
{
    task->filedAt = time;
    filed.emplace(time, seq);
}

void CNetTaskList::unfile(CNetTask const* task, std::uint64_t seq)
{
    filed.erase({task->filedAt, seq});
    arrived.erase(seq);
}

void CNetTaskList::retire(std::uint64_t seq, CNetTask* mark)
{
    CNetTask*& task = slotOf(seq);
    if (task && !isMark(task)) {
        unfile(task, seq);
        delete task;
    }
    task = mark;
}

bool CNetTaskList::splits(std::uint64_t seq) const
{
    auto const run = std::prev(gapRuns.upper_bound(seq));
    return run->first != seq && seq + 1 < run->second.end;
}

void CNetTaskList::fill(std::uint64_t seq)
{
    auto const run = std::prev(gapRuns.upper_bound(seq));
    TGapRun const whole = run->second;
    if (run->first == seq)
        gapRuns.erase(run);
    else
        run->second.end = seq;
    if (seq + 1 < whole.end)
        gapRuns.emplace(seq + 1, whole);
}

void CNetTaskList::dropHead()
{
    ++visited;
    std::uint64_t next = baseSeq + 1;
    if (auto const run = gapRuns.begin(); !slot(0) && run != gapRuns.end() && run->first == baseSeq) {
        next = run->second.end;
        gapRuns.erase(run);
    } else {
        retire(baseSeq, nullptr);
    }
    count -= static_cast<unsigned int>(next - baseSeq);
    baseSeq = next;
    // The ring halves whenever its ids fall to a quarter of it: after a run,
    // as often as that takes, in one move.
    unsigned int size = count ? ringSize : 0;
    while (size > LEAST_SLOTS && count <= size / 4)
        size /= 2;
    if (size != ringSize)
        resize(size);
    settleUpkeep();
}

void CNetTaskList::dropDoneHeads()
{
    while (count && (slot(0) ? slot(0)->isClosed() : givenUp(baseSeq)))
        dropHead();
}

void CNetTaskList::abandon(CNetTask* task)
{
    retire(baseSeq + static_cast<unsigned short>(task->getId() - baseId()), abandonedMark());
}

CNetTaskList::TConfirmed CNetTaskList::confirm(unsigned short id, unsigned short index)
{
    System::CMutexGuard guard(mutex);
    auto const position = static_cast<unsigned short>(id - baseId());
    if (position >= count)
        return {};
    CNetTask* task = slot(position);
    if (isMark(task) || !task->confirm(index))
        return {};
    --waiting;
    TConfirmed const confirmed{true, task->lastSending(index), HEADER_SIZE + fragmentLength(task->getSize(), index),
                               task->isClosed() ? std::optional(task->getSize()) : std::nullopt};
    if (task->isClosed())
        retire(baseSeq + position, doneMark());
    dropDoneHeads();
    return confirmed;
}

std::optional<CNetTaskList::TUnsent> CNetTaskList::firstUnsent()
{
    System::CMutexGuard guard(mutex);
    if (unsentMessage < baseSeq) {
        unsentMessage = baseSeq;
        unsentIndex = 0;
    }
    for (; unsentMessage < baseSeq + count; ++unsentMessage, unsentIndex = 0) {
        CNetTask* task = slotOf(unsentMessage);
        if (isMark(task))
            continue;
        // A fragment acknowledged before it went (a peer's guess) needs no sending.
        while (unsentIndex < task->getFragmentCount() && task->acknowledged(unsentIndex))
            ++unsentIndex;
        if (unsentIndex < task->getFragmentCount())
            return TUnsent{task, unsentMessage, unsentIndex};
    }
    return std::nullopt;
}

CNetTask* CNetTaskList::openMessage(std::uint64_t message)
{
    System::CMutexGuard guard(mutex);
    if (message < baseSeq || message >= baseSeq + count)
        return nullptr;
    CNetTask* task = slotOf(message);
    return isMark(task) ? nullptr : task;
}

CTransferItem* CNetTaskList::getFinished(bool ordered)
{
    dropDoneHeads();
    if (ordered) {
        CNetTask* head = count ? slot(0) : nullptr;
        CTransferItem* item = head ? head->get() : nullptr;
        if (item)
            dropHead();
        return item;
    }
    // Only a message that a datagram reached since can have become deliverable.
    while (!arrived.empty()) {
        std::uint64_t const seq = *arrived.begin();
        arrived.erase(arrived.begin());
        ++visited;
        CNetTask* task = seq >= baseSeq && seq < baseSeq + count ? slotOf(seq) : nullptr;
        CTransferItem* item = task ? task->get() : nullptr;
        if (!item)
            continue;
        if (seq == baseSeq)
            dropHead();
        else
            retire(seq, doneMark());
        return item;
    }
    return nullptr;
}

void CNetTaskList::abandonStale(unsigned long long now)
{
    for (auto run = gapRuns.lower_bound(gapsGivenUp); run != gapRuns.end() && stale(run->second.time, now); ++run) {
        ++visited;
        gapsGivenUp = run->second.end;
    }
    while (!filed.empty() && stale(filed.begin()->first, now)) {
        std::uint64_t const seq = filed.begin()->second;
        filed.erase(filed.begin());
        ++visited;
        CNetTask* task = slotOf(seq);
        // A complete message waits for delivery however old it is.
        if (task->finished())
            continue;
        if (stale(task->getTime(), now))
            retire(seq, abandonedMark());
        else
            file(task, seq, task->getTime());
    }
}

void CNetTaskList::timeOutClose(unsigned long long now, bool ordered)
{
    abandonStale(now);
    // A delivered head is passed over here; delivery drops it.
    while (count) {
        CNetTask const* head = slot(0);
        if (head ? head->finished() || !head->isClosed() : !ordered && !givenUp(baseSeq))
            return;
        dropHead();
    }
}

void CNetTaskList::clear()
{
    while (count)
        dropHead();
    gapRuns.clear();
    settleUpkeep();
    filed.clear();
    arrived.clear();
    stray.reset();
}

void CNetTaskList::reset()
{
    System::CMutexGuard guard(mutex);
    clear();
    baseSeq = 0;
    gapsGivenUp = 0;
    waiting = 0;
    unsentMessage = 0;
    unsentIndex = 0;
}

}  // namespace Net
