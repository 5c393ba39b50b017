#include "include/general/link_anchor.h"

#include "include/structure/model_animation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "include/general/exception.h"
#include "include/general/names.h"
#include "include/io/riff_handler.h"
#include "include/structure/structure.h"
#include "include/structure/structure_locations.h"
#include "include/structure/structure_reader.h"

using namespace StructureReader;

CVAnimator<CVStdDef>::~CVAnimator()
{
    delete[] objectTraces;
    delete[] acceleratorTraces;
    delete[] wheelTraces;
}

namespace {

template <class T, unsigned int N>
void readTrace(std::vector<unsigned char> const& bytes, SVTrace<T, N>& trace)
{
    if (bytes.size() < NAME_SIZE)
        return;
    constexpr std::size_t stepSize = sizeof(double) * (1 + N);
    trace.stepCount = static_cast<unsigned int>((bytes.size() - NAME_SIZE) / stepSize);
    std::memcpy(&trace.targetName, bytes.data(), NAME_SIZE);
    trace.steps = trace.stepCount ? new SVStep<N>[trace.stepCount] : nullptr;
    unsigned char const* at = bytes.data() + NAME_SIZE;
    double time = 0;
    for (unsigned int i = 0; i < trace.stepCount; ++i, at += stepSize) {
        SVStep<N>& step = trace.steps[i];
        double duration;
        std::memcpy(&duration, at, sizeof duration);
        std::memcpy(step.values, at + sizeof duration, sizeof step.values);
        step.start = time;
        step.end = time = time + duration;
    }
}

template <class T, unsigned int N>
void listedTraces(SVTrace<T, N>** traces, unsigned int& count, CChunkList const& list, char const* chunkId)
{
    unsigned int const wanted = RiffFormat::idOf(chunkId);
    count = static_cast<unsigned int>(list.count(wanted));
    *traces = count ? new SVTrace<T, N>[count] : nullptr;
    unsigned int next = 0;
    for (std::size_t i = list.findNext(wanted); i != none; i = list.findNext(wanted, i))
        readTrace(list.data(i), (*traces)[next++]);
}

template <class T, unsigned int N>
void copyTraces(SVTrace<T, N> const* from, unsigned int count, SVTrace<T, N>*& to, unsigned int& toCount)
{
    toCount = count;
    to = count ? new SVTrace<T, N>[count] : nullptr;
    for (unsigned int i = 0; i < count; ++i) {
        to[i].targetName = from[i].targetName;
        to[i].stepCount = from[i].stepCount;
        to[i].steps = from[i].stepCount ? new SVStep<N>[from[i].stepCount] : nullptr;
        std::copy(from[i].steps, from[i].steps + from[i].stepCount, to[i].steps);
    }
}

// The traces as read, not yet linked.
void copyTraces(CVAnimator<CVStdDef> const& from, CVAnimator<CVStdDef>& to)
{
    copyTraces(from.objectTraces, from.objectTraceCount, to.objectTraces, to.objectTraceCount);
    copyTraces(from.acceleratorTraces, from.acceleratorTraceCount, to.acceleratorTraces, to.acceleratorTraceCount);
    copyTraces(from.wheelTraces, from.wheelTraceCount, to.wheelTraces, to.wheelTraceCount);
}

// The list is read once for all three kinds: every header a load reads
// counts against what the file has room for.
void readAnimatorTraces(CRiffFile& file, CVAnimator<CVStdDef>& animator)
{
    CChunkList const list(file);
    listedTraces(&animator.objectTraces, animator.objectTraceCount, list, "OTRC");
    listedTraces(&animator.acceleratorTraces, animator.acceleratorTraceCount, list, "ATRC");
    listedTraces(&animator.wheelTraces, animator.wheelTraceCount, list, "WTRC");
}

template <class T, unsigned int N, class Lookup>
void linkTraces(SVTrace<T, N>* traces, unsigned int count, Lookup lookup, char const* kind, unsigned int line)
{
    for (unsigned int i = 0; i < count; ++i) {
        SVTrace<T, N>& trace = traces[i];
        if (trace.targetName == 0)
            continue;
        trace.target = lookup(trace.targetName);
        if (trace.target == nullptr)
            throw new CException(StructureLocation::file, StructureLocation::linkAnimatorFunction, line,
                                 CString("bad ") + kind + "-target '" + name2str(trace.targetName) + "'");
    }
}

}  // namespace

template <class T, unsigned int N>
void loadTraces(SVTrace<T, N>** traces, unsigned int& count, CRiffFile& file, char const* chunkId)
{
    listedTraces(traces, count, CChunkList(file), chunkId);
}

template void loadTraces(SVObjectTrace**, unsigned int&, CRiffFile&, char const*);
template void loadTraces(SVAcceleratorTrace**, unsigned int&, CRiffFile&, char const*);
template void loadTraces(SVWheelTrace**, unsigned int&, CRiffFile&, char const*);

void CAnimatorEntries::load(std::size_t entry, CVAnimator<CVStdDef>& animator)
{
    if (!list.is(entry, id("ANIM"), NAME_SIZE))
        return;
    long long name = 0;
    list.read(entry, &name, NAME_SIZE);
    std::size_t const traceList = list.findNext(id("LIST"), entry);
    auto const earlier = read.find(traceList);
    if (earlier != read.end()) {
        animator.name = name;
        copyTraces(*earlier->second, animator);
        return;
    }
    CEnteredList const traces(list, traceList);
    if (!traces)
        return;
    animator.name = name;
    readAnimatorTraces(list.file, animator);
    read.emplace(traceList, &animator);
}

template <>
void loadAnimator<CVStdDef>(CRiffFile& file, CVAnimator<CVStdDef>& animator, bool first)
{
    unsigned int const position = file.getIndex();
    CChunkList const list(file);
    std::size_t const entry = list.findNext(id("ANIM"), first ? none : std::size_t{position});
    CAnimatorEntries(list).load(entry, animator);
    if (entry != none)
        list.select(entry);
}

template <>
void linkAnimator<CVStdDef>(CVAnimator<CVStdDef>& animator, CVStructure<CVStdDef>* structure)
{
    using namespace StructureLocation;
    linkTraces(animator.objectTraces, animator.objectTraceCount,
               [structure](long long const& name) { return structure->lookupObject(name); }, "object",
               objectTargetLine);
    linkTraces(animator.acceleratorTraces, animator.acceleratorTraceCount,
               [structure](long long const& name) { return structure->lookupAccelerator(name); }, "accelerator",
               acceleratorTargetLine);
    linkTraces(animator.wheelTraces, animator.wheelTraceCount,
               [structure](long long const& name) { return structure->lookupWheel(name); }, "wheel",
               wheelTargetLine);
}
