/*
 * Reads animators from a RIFF file and ties their traces to the parts of a structure. An ANIM
 * entry gives the name and the next LIST the traces, which are parsed into one shared list that
 * several animators may hold. Linking comes after loading, because it turns the stored target
 * names into pointers by looking them up in the structure.
 */
#include "include/general/link_anchor.h"

#include "include/structure/model_animation.h"

#include <cstring>
#include <memory>
#include <vector>

#include "include/general/exception.h"
#include "include/general/names.h"
#include "include/io/riff_handler.h"
#include "include/structure/structure.h"
#include "include/structure/structure_locations.h"
#include "include/structure/structure_reader.h"

using namespace StructureReader;

// The raw pointers reach into arrays owned by the list, so they stay valid only while traceList
// holds it. The move comes last because it empties the parameter the lines above read.
void CVAnimator<CVStdDef>::share(std::shared_ptr<SVTraceList> list)
{
    objectTraceCount = list->objectTraceCount;
    acceleratorTraceCount = list->acceleratorTraceCount;
    wheelTraceCount = list->wheelTraceCount;
    objectTraces = list->objectTraces.get();
    acceleratorTraces = list->acceleratorTraces.get();
    wheelTraces = list->wheelTraces.get();
    traceList = std::move(list);
}

namespace {

// A chunk is the target name followed by steps of 1 + N doubles, the duration first. A chunk too
// short for the name leaves its trace as constructed.
template <class T, unsigned int N>
void readTrace(std::vector<unsigned char> const& bytes, SVTrace<T, N>& trace)
{
    if (bytes.size() < NAME_SIZE)
        return;
    constexpr std::size_t stepSize = sizeof(double) * (1 + N);
    // The division drops an incomplete last step: with N = 4 a step takes 40 bytes, so 100 bytes
    // after the name give 2 steps.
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
        // Durations become a running timeline where each step starts at the previous end: 0.5 and
        // 0.25 give 0 to 0.5, then 0.5 to 0.75.
        step.end = time = time + duration;
    }
}

// Counts the matching chunks first to size the array, then fills it in file order. Without a match
// the count is 0 and the pointer null.
template <class T, unsigned int N>
std::unique_ptr<SVTrace<T, N>[]> listedTraces(unsigned int& count, CChunkList const& list, char const* chunkId)
{
    unsigned int const wanted = RiffFormat::idOf(chunkId);
    count = static_cast<unsigned int>(list.count(wanted));
    std::unique_ptr<SVTrace<T, N>[]> traces(count ? new SVTrace<T, N>[count] : nullptr);
    unsigned int next = 0;
    for (std::size_t i = list.findNext(wanted); i != none; i = list.findNext(wanted, i))
        readTrace(list.data(i), traces[next++]);
    return traces;
}

// The list is read once for all three kinds: every header a load reads
// counts against what the file has room for.
std::shared_ptr<SVTraceList> readTraceList(CRiffFile& file)
{
    CChunkList const list(file);
    auto traces = std::make_shared<SVTraceList>();
    traces->objectTraces = listedTraces<CVObject<CVStdDef>, 4u>(traces->objectTraceCount, list, "OTRC");
    traces->acceleratorTraces =
        listedTraces<SVAccelerator<CVStdDef>, 1u>(traces->acceleratorTraceCount, list, "ATRC");
    traces->wheelTraces = listedTraces<SVWheel<CVStdDef>, 2u>(traces->wheelTraceCount, list, "WTRC");
    return traces;
}

// Throws at the first name the lookup does not find; traces before it keep their targets.
template <class T, unsigned int N, class Lookup>
void linkTraces(SVTrace<T, N>* traces, unsigned int count, Lookup lookup, char const* kind, unsigned int line)
{
    for (unsigned int i = 0; i < count; ++i) {
        SVTrace<T, N>& trace = traces[i];
        // Name 0 means no target, so it is skipped rather than reported as bad.
        if (trace.targetName == 0)
            continue;
        trace.target = lookup(trace.targetName);
        if (trace.target == nullptr)
            throw new CException(StructureLocation::file, StructureLocation::linkAnimatorFunction, line,
                                 CString("bad ") + kind + "-target '" + name2str(trace.targetName) + "'");
    }
}

}  // namespace

// The caller takes ownership of the array, which needs delete[], and gets null when no chunk
// matches.
template <class T, unsigned int N>
void loadTraces(SVTrace<T, N>** traces, unsigned int& count, CRiffFile& file, char const* chunkId)
{
    *traces = listedTraces<T, N>(count, CChunkList(file), chunkId).release();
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
    // Entries followed by the same LIST share one parsed result: with ANIM at 3 and 4 and LIST at
    // 5, the second finds key 5 here.
    auto const earlier = read.find(traceList);
    if (earlier != read.end()) {
        animator.name = name;
        animator.share(earlier->second);
        return;
    }
    CEnteredList const traces(list, traceList);
    if (!traces)
        return;
    // Set only once the list is entered, so a failure before this leaves the animator unchanged.
    animator.name = name;
    animator.share(read.emplace(traceList, readTraceList(list.file)).first->second);
}

template <>
void loadAnimator<CVStdDef>(CRiffFile& file, CVAnimator<CVStdDef>& animator, bool first)
{
    unsigned int const position = file.getIndex();
    CChunkList const list(file);
    // Unless first is set, the search continues after the current index; selecting the found entry
    // below lets repeated calls step through the animators.
    std::size_t const entry = list.findNext(id("ANIM"), first ? none : std::size_t{position});
    CAnimatorEntries(list).load(entry, animator);
    if (entry != none)
        list.select(entry);
}

template <>
void linkAnimator<CVStdDef>(CVAnimator<CVStdDef>& animator, CVStructure<CVStdDef>* structure)
{
    using namespace StructureLocation;
    // The flag belongs to the shared list, so the first animator linked settles the targets for
    // all its sharers.
    if (!animator.traceList || animator.traceList->linked)
        return;
    linkTraces(animator.objectTraces, animator.objectTraceCount,
               [structure](long long const& name) { return structure->lookupObject(name); }, "object",
               objectTargetLine);
    linkTraces(animator.acceleratorTraces, animator.acceleratorTraceCount,
               [structure](long long const& name) { return structure->lookupAccelerator(name); }, "accelerator",
               acceleratorTargetLine);
    linkTraces(animator.wheelTraces, animator.wheelTraceCount,
               [structure](long long const& name) { return structure->lookupWheel(name); }, "wheel",
               wheelTargetLine);
    // Reached only when all three kinds resolved; after a throw the next call links everything
    // again.
    animator.traceList->linked = true;
}
