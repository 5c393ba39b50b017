// Movement data a structure carries and links by name at load time:
// animators (timed traces targeting objects, accelerators or wheels), the
// wheels and constructs of objects, accelerators and connectors. Nothing
// plays or evaluates them; they are held, linked and freed.
#pragma once

#include <cstddef>
#include <map>
#include <memory>

#include "include/structure/structure_types.h"

class CRiffFile;
template <class Def>
class CVObject;
template <class Def>
class CVStructure;

template <unsigned int N>
struct SVStep {
    double start = 0;
    double end = 0;
    double values[N] = {};
};

template <class T, unsigned int N>
struct SVTrace {
    SVTrace() = default;
    SVTrace(SVTrace const&) = delete;
    SVTrace& operator=(SVTrace const&) = delete;
    virtual ~SVTrace() { delete[] steps; }

    long long targetName = 0;  // 0: the chunk held no name, and the trace is not linked
    T* target = nullptr;       // not owned
    unsigned int stepCount = 0;
    SVStep<N>* steps = nullptr;
};

// The 40-byte accelerator record as stored: its name, then 32 bytes kept as they are.
template <class Def>
struct SVFileAccelerator {
    long long name = 0;
    unsigned char rest[32] = {};
};

template <class Def>
struct SVAccelerator : SVFileAccelerator<Def> {
    Reference<CVAcceleratorCompatible> targetLink;
};

template <class Def>
struct SVWheel;

template <class Def>
class CVAnimator;

using SVObjectTrace = SVTrace<CVObject<CVStdDef>, 4u>;
using SVAcceleratorTrace = SVTrace<SVAccelerator<CVStdDef>, 1u>;
using SVWheelTrace = SVTrace<SVWheel<CVStdDef>, 2u>;

// The traces of one trace list, read once: every animator entry that takes
// the list shares them.
struct SVTraceList {
    SVTraceList() = default;
    SVTraceList(SVTraceList const&) = delete;
    SVTraceList& operator=(SVTraceList const&) = delete;

    unsigned int objectTraceCount = 0;
    unsigned int acceleratorTraceCount = 0;
    unsigned int wheelTraceCount = 0;
    std::unique_ptr<SVObjectTrace[]> objectTraces;
    std::unique_ptr<SVAcceleratorTrace[]> acceleratorTraces;
    std::unique_ptr<SVWheelTrace[]> wheelTraces;
    // Its targets are resolved: the animators that share it name the same
    // targets in the same structure.
    bool linked = false;
};

template <>
class CVAnimator<CVStdDef> {
public:
    CVAnimator() = default;
    CVAnimator(CVAnimator const&) = delete;
    CVAnimator& operator=(CVAnimator const&) = delete;
    virtual ~CVAnimator() = default;

    // Takes its traces from the list, which it keeps with every other
    // animator that takes it.
    void share(std::shared_ptr<SVTraceList> list);

    long long name = 0;
    // The traces of `traceList`, none without one.
    unsigned int objectTraceCount = 0;
    unsigned int acceleratorTraceCount = 0;
    unsigned int wheelTraceCount = 0;
    SVObjectTrace* objectTraces = nullptr;
    SVAcceleratorTrace* acceleratorTraces = nullptr;
    SVWheelTrace* wheelTraces = nullptr;
    std::shared_ptr<SVTraceList> traceList;
};

// The wheel record of the file, held as read: 168 bytes.
struct SVWheelRecord {
    long long name = 0;
    long long linkedWheelNameA = 0;
    long long linkedWheelNameB = 0;
    double vectors[3][3] = {};
    double values[2] = {};
    double parameters[7] = {};
};
static_assert(sizeof(SVWheelRecord) == 168);

template <>
struct SVWheel<CVStdDef> : SVWheelRecord {
    SVWheel() = default;
    SVWheel(SVWheel const&) = delete;
    SVWheel& operator=(SVWheel const&) = delete;

    Reference<CVWheelCompatible> wheelLink;
    SVWheel* linkedWheelA = nullptr;  // not owned
    SVWheel* linkedWheelB = nullptr;
    CVAnimator<CVStdDef> firstAnimator;
    CVAnimator<CVStdDef> secondAnimator;
};

template <class Def>
class CVConstruct;

template <>
class CVConstruct<CVStdDef> {
public:
    CVConstruct() = default;
    CVConstruct(CVConstruct const&) = delete;
    CVConstruct& operator=(CVConstruct const&) = delete;
    virtual ~CVConstruct() { delete[] wheels; }

    unsigned int wheelCount = 0;
    SVWheel<CVStdDef>** wheels = nullptr;  // links, not owning the wheels
    CVAnimator<CVStdDef> animator;
};

// A connector record, 72 bytes kept exactly as stored.
template <class Def>
struct SVConnector {
    unsigned char bytes[72] = {};
};

// Reads every chunk of that id in the current list into a new trace array.
template <class T, unsigned int N>
void loadTraces(SVTrace<T, N>** traces, unsigned int& count, CRiffFile& file, char const* chunkId);

// Reads one animator entry: the first "ANIM" of the current list (`first`)
// or the next one after the reader's position, and the next "LIST" after
// it. A missing or wrong-sized "ANIM", or no "LIST", leaves it empty. The
// reader ends on the "ANIM" when there was one.
template <class Def>
void loadAnimator(CRiffFile& file, CVAnimator<Def>& animator, bool first);

namespace StructureReader {
class CChunkList;
}
// The animator entries of one list. Several entries may take the same
// trace list (the next "LIST" after more than one "ANIM", or an "ANIM" that
// more than one wheel or construct names): it is read once and its traces
// shared, so that a load reads each list's headers once and holds its
// traces once, whatever the number of entries that take it.
class CAnimatorEntries {
public:
    explicit CAnimatorEntries(StructureReader::CChunkList const& list) : list(list) {}

    // The animator entry whose "ANIM" is chunk `entry` of the list (nothing
    // when it is not an 8-byte "ANIM"), with the traces of the next "LIST".
    void load(std::size_t entry, CVAnimator<CVStdDef>& animator);

private:
    StructureReader::CChunkList const& list;
    // By the index of their trace list.
    std::map<std::size_t, std::shared_ptr<SVTraceList>> read;
};

// Resolves every trace target through the whole structure; throws at the
// first that does not resolve.
template <class Def>
void linkAnimator(CVAnimator<Def>& animator, CVStructure<Def>* structure);
