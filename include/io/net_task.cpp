#include "include/general/link_anchor.h"
#include "include/io/net_task.h"

#include <cstring>

#include "include/io/net_host.h"

namespace Net {

bool sendFragment(CNetHost& host, CNetName const& to, TNetFragment const& fragment)
{
    unsigned int const size = fragment.size;
    bool const first = fragment.index == 0;
    unsigned char header[HEADER_SIZE];
    TNetPackageHead{static_cast<unsigned char>(fragment.mode | KIND_DATA | (first ? KIND_FIRST : 0)), size,
                    first ? fragment.channel : fragment.index, fragment.id}
        .write(header);
    unsigned int const length = fragmentLength(size, fragment.index);
    unsigned char const* payload = length ? fragment.data + std::size_t{fragment.index} * FRAGMENT_SIZE : nullptr;
    return host.sendDatagram(to, header, payload, length);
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

void CNetBudget::give(std::size_t n, CNetMemoryCap::eTaken taken)
{
    held -= n;
    if (CNetMemoryCap* cap = holder(taken).get())
        cap->give(n, taken == CNetMemoryCap::TAKEN_PAST_LIMIT);
}

CNetTask::CNetTask(unsigned short id, unsigned long long now) : time(now), placeholder(true), id(id)
{
}

CNetTask::CNetTask(unsigned short id, unsigned int size, unsigned long long now, CNetBudget* budget,
                   CNetMemoryCap::eTaken taken)
    : time(now), id(id)
{
    allocate(size, budget, taken);
}

CNetTask::CNetTask(unsigned short id, unsigned short channel, void const* data, unsigned int size,
                   unsigned long long now)
    : channel(channel), time(now), id(id)
{
    allocate(size, nullptr, CNetMemoryCap::TAKEN);
    if (size)
        std::memcpy(buffer.get(), data, size);
    sendTimes.reset(fragmentCount, now);
}

CNetTask::~CNetTask()
{
    releaseBuffer();
}

void CNetTask::allocate(unsigned int size, CNetBudget* budget, CNetMemoryCap::eTaken charge)
{
    this->size = size;
    fragmentCount = static_cast<unsigned short>(Net::fragmentCount(size));
    fragmentFlags.reset(fragmentCount, 0);
    doneCount = 0;
    if (size)
        buffer = std::make_unique_for_overwrite<unsigned char[]>(size);
    this->budget = budget;
    this->charge = charge;
}

void CNetTask::releaseBuffer()
{
    if (budget && buffer)
        budget->give(size, charge);
    buffer.reset();
    budget = nullptr;
}

CNetTask::eStore CNetTask::insert(unsigned short index, void const* data, unsigned int length,
                                  unsigned long long now)
{
    if (closed || placeholder || !fitsMessage(size, index, length))
        return REFUSED;
    if (fragmentFlags[index])
        return DUPLICATE;
    if (length)
        std::memcpy(buffer.get() + std::size_t{index} * FRAGMENT_SIZE, data, length);
    fragmentFlags[index] = 1;
    ++doneCount;
    time = now;
    return STORED;
}

void CNetTask::confirm(unsigned short index)
{
    if (index >= fragmentCount || fragmentFlags[index])
        return;
    fragmentFlags[index] = 1;
    if (++doneCount == fragmentCount)
        closed = true;
}

CTransferItem* CNetTask::get()
{
    if (!deliverable())
        return nullptr;
    std::shared_ptr<CNetMemoryCap> memoryCap = budget && buffer ? budget->handOver(size, charge) : nullptr;
    budget = nullptr;
    closed = true;
    return new CTransferItem(std::move(buffer), size, handler, std::move(memoryCap),
                             charge == CNetMemoryCap::TAKEN_PAST_LIMIT);
}

bool CNetTask::redef(unsigned int size, unsigned long long now, CNetBudget* budget, CNetBudget::eAdmit admit)
{
    CNetMemoryCap::eTaken const taken = budget ? budget->take(size, admit) : CNetMemoryCap::TAKEN;
    if (taken == CNetMemoryCap::REFUSED)
        return false;
    handler = nullptr;
    allocate(size, budget, taken);
    time = now;
    placeholder = false;
    return true;
}

void CNetTask::abandon()
{
    closed = true;
    releaseBuffer();
}

void CNetTask::timeOutSend(unsigned long long now, unsigned char mode, CNetName const& to, CNetHost& host)
{
    if (closed)
        return;
    for (unsigned short i = 0; i < fragmentCount; ++i) {
        if (fragmentFlags[i] || now <= sendTimes[i] || now - sendTimes[i] <= RESEND_DELAY)
            continue;
        sendTimes[i] = now;
        sendFragment(host, to, {buffer.get(), size, i, id, channel, mode});
    }
}

std::optional<unsigned short> CNetTaskList::append(unsigned short channel, void const* data, unsigned int size,
                                                   unsigned long long now, unsigned int limit)
{
    System::CMutexGuard guard(mutex);
    unsigned int const n = queue.elements();
    if (n >= limit || queue.full())
        return std::nullopt;
    auto const id = static_cast<unsigned short>(baseId + n);
    queue.insert(new CNetTask(id, channel, data, size, now));
    return id;
}

CNetTaskList::TLocated CNetTaskList::locate(unsigned short id, unsigned int size, unsigned long long now,
                                            unsigned int limit, CNetBudget& budget, unsigned char mode)
{
    unsigned int const n = queue.elements();
    auto const position = static_cast<unsigned short>(id - baseId);
    if (position >= ID_HALF_RANGE)
        return {nullptr, true};
    CNetBudget::eAdmit const admit =
        position != 0 ? CNetBudget::WITHIN : mode & KIND_ORDERED ? CNetBudget::PAST_CAP : CNetBudget::PAST_LIMIT;
    if (position < n) {
        CNetTask* task = queue.peek(position);
        if (task->isClosed())
            return {nullptr, true};
        if (task->isPlaceholder())
            return {task->redef(size, now, &budget, admit) ? task : nullptr, false};
        return {task->getSize() == size ? task : nullptr, false};
    }
    unsigned int const gap = position - n;
    if (gap > GAP_WINDOW || n + gap + 1 > std::min(limit, CNetQueue<CNetTask>::CAPACITY))
        return {};
    CNetMemoryCap::eTaken const taken = budget.take(size, admit);
    if (taken == CNetMemoryCap::REFUSED) {
        // A reliable message is sent again; an unreliable one is not, so in
        // an ordered list it leaves a gap, given up like that of a lost
        // message, or the messages behind it would wait for it for good.
        if (mode == MODE_ORDERED)
            appendPlaceholders(gap + 1, now);
        return {};
    }
    appendPlaceholders(gap, now);
    auto* task = new CNetTask(id, size, now, &budget, taken);
    queue.insert(task);
    return {task, false};
}

void CNetTaskList::appendPlaceholders(unsigned int count, unsigned long long now)
{
    unsigned int const n = queue.elements();
    for (unsigned int i = 0; i < count; ++i)
        queue.insert(new CNetTask(static_cast<unsigned short>(baseId + n + i), now));
}

void CNetTaskList::dropHead()
{
    delete queue.get();
    ++baseId;
}

void CNetTaskList::confirm(unsigned short id, unsigned short index)
{
    System::CMutexGuard guard(mutex);
    auto const position = static_cast<unsigned short>(id - baseId);
    if (position >= queue.elements())
        return;
    queue.peek(position)->confirm(index);
    while (queue.elements() && queue.peek()->isClosed())
        dropHead();
}

CTransferItem* CNetTaskList::getFinished(bool ordered)
{
    if (ordered) {
        while (CNetTask* head = queue.peek()) {
            if (CTransferItem* item = head->get()) {
                dropHead();
                return item;
            }
            if (!head->isClosed())
                return nullptr;
            dropHead();
        }
        return nullptr;
    }
    while (queue.elements() && queue.peek()->isClosed())
        dropHead();
    for (unsigned int i = 0; i < queue.elements(); ++i) {
        if (CTransferItem* item = queue.peek(static_cast<unsigned short>(i))->get()) {
            if (i == 0)
                dropHead();
            return item;
        }
    }
    return nullptr;
}

void CNetTaskList::timeOutClose(unsigned long long now, bool ordered)
{
    // A task stamped after `now` was read counts as fresh, not as ancient.
    auto const old = [now](CNetTask const* task) { return now > task->getTime() && now - task->getTime() > STALE_DELAY; };
    unsigned int i = 0;
    while (i < queue.elements()) {
        CNetTask* task = queue.peek(static_cast<unsigned short>(i));
        if (task->finished() && !task->isPlaceholder()) {
            ++i;
            continue;
        }
        if (task->isClosed() || old(task) || (ordered && task->isPlaceholder())) {
            if (i == 0) {
                dropHead();
                continue;
            }
            if (old(task))
                task->abandon();
        }
        ++i;
    }
}

void CNetTaskList::timeOutSend(unsigned long long now, unsigned char mode, CNetName const& to, CNetHost& host)
{
    System::CMutexGuard guard(mutex);
    for (unsigned int i = 0; i < queue.elements(); ++i)
        queue.peek(static_cast<unsigned short>(i))->timeOutSend(now, mode, to, host);
}

void CNetTaskList::reset()
{
    System::CMutexGuard guard(mutex);
    queue.clear();
    baseId = 0;
}

}  // namespace Net
