// A whole chunk file held as a tree in memory, to be built or edited freely
// and written out at once: container sizes are computed when saving.
//
// Each node is a chunk (id, size, data) and a cursor over its own children.
// The root and "LIST" nodes hold children; every other node, a nested "RIFF"
// included, is a leaf with data. A root's form type is not kept: a tree
// loaded from a root with one is saved without it.
//
// Loading takes outside input: a chunk that claims more bytes than its
// container holds takes only its 8-byte header (it keeps its id, with no
// data or children) and the bytes after that header are read as the next
// chunks. A container nested deeper than 255 levels (the root counted) is
// kept without its children, and input that ends early ends the load; what
// was read is kept either way. A file whose length cannot be told (a pipe)
// is read whole first and loads as a file of that length does; no size it
// claims asks for more memory than its bytes. One thread uses a tree at a
// time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class CRiffChunk {
public:
    CRiffChunk();
    explicit CRiffChunk(CRiffChunk* parent);
    // A leaf holding a copy of `len` bytes (zeros when `data` is null).
    CRiffChunk(CRiffChunk* parent, unsigned int id, void const* data, unsigned int len);
    virtual ~CRiffChunk();

    CRiffChunk(CRiffChunk const&) = delete;
    CRiffChunk& operator=(CRiffChunk const&) = delete;

    // Deletes the children and the data.
    void clear();
    // Loads the whole file as the root; false only when it cannot be opened.
    bool loadFromFile(char const* path);
    // Loads the root from memory; returns the bytes consumed, 0 when the
    // input is too short for a header.
    unsigned int loadFromData(void const* data, unsigned int len);
    // Load one node from the file's current position or from memory, taking
    // at most `available` bytes; return the bytes consumed: 0 when no header
    // can be read, 8 for a chunk that claims more than is available or whose
    // data the input does not hold. A stream that cannot seek (a pipe) gives
    // up to `available` bytes first, past the node's end too.
    unsigned int fromFile(std::FILE* file, unsigned int available, bool isRoot);
    unsigned int fromData(unsigned char const* data, unsigned int available, bool isRoot);

    // Sets the sizes of containers from their children; returns the node's
    // length in the file (a container's size + 8; 8 + size + pad for a leaf).
    unsigned int resolveSize(bool isRoot);
    // False when the file cannot be written or the tree is 4 GiB or more.
    bool saveToFile(char const* path);
    void toFile(std::FILE* file, bool isRoot);
    // Writes into `out`, which must hold resolveSize(true) bytes; returns the
    // bytes written (0 for a tree of 4 GiB or more).
    unsigned int saveToData(void* out);
    void toData(unsigned char* out, bool isRoot);

    // The cursor over the children; each returns the child it stops on, or
    // null past the last one.
    CRiffChunk* first();
    CRiffChunk* next();
    CRiffChunk* findFirst(unsigned int id);
    CRiffChunk* findFirst(char const* id);
    CRiffChunk* findNext(unsigned int id);
    CRiffChunk* findNext(char const* id);
    CRiffChunk* select(unsigned int index);
    CRiffChunk* current() const { return cursor; }
    unsigned int currentIndex() const { return index; }

    // Editing the children; the new child becomes the cursor's child.
    CRiffChunk* appendBlock(unsigned int id, void const* data, unsigned int len);
    CRiffChunk* appendBlock(char const* id, void const* data, unsigned int len);
    CRiffChunk* insertBlock(unsigned int id, void const* data, unsigned int len);
    CRiffChunk* insertBlock(char const* id, void const* data, unsigned int len);
    bool eraseCurrent();
    bool resizeCurrent(unsigned int len);

    // The node's own chunk.
    void setID(unsigned int newID) { id = newID; }
    void setID(char const* newID);
    unsigned int getID() const { return id; }
    bool isID(unsigned int other) const { return id == other; }
    bool isID(char const* other) const;
    unsigned int size() const { return dataSize; }
    bool multipleOf(unsigned int n) const;
    CRiffChunk* getParent() const { return parent; }
    // Copy the data (at most `max` bytes); return the count copied.
    unsigned int get(void* dst) const;
    unsigned int get(void* dst, unsigned int max) const;
    // Replaces the data when `len` equals the size.
    bool overwrite(void const* src, unsigned int len);
    void openStream();
    bool isStreaming() const { return streaming; }
    bool streamPointer(void* dst, unsigned int n);
    void closeStream();

    // Where loading reads from and saving writes to (memory or a file).
    struct Source;
    struct Sink;

private:

    unsigned int load(Source& in, unsigned int available, bool isRoot, unsigned int depth);
    // Reads `length` bytes of a leaf's data into its buffer of `padded`
    // bytes, which grows only with the bytes that arrive, each step at most
    // doubling it: a size the input does not hold asks for no more memory
    // than it gave. False when the input ends first.
    bool readData(Source& in, unsigned int length, std::size_t padded);
    // Input that ends inside a chunk: the chunk keeps its id alone, as one
    // that claims more than is available, and loading ends.
    unsigned int endedInside(Source& in);
    void save(Sink& out, bool isRoot) const;
    std::uint64_t resolveLength(bool isRoot);
    bool holdsChildren(bool isRoot) const;
    // Data bytes actually held: never more than the buffer.
    unsigned int heldBytes() const;
    void toStart();
    void toEnd();
    // Moves the cursor on from where it stands to the first child with `id`.
    CRiffChunk* skipTo(unsigned int id);
    std::unique_ptr<CRiffChunk>& cursorOwner();

    unsigned int streamPos = 0;
    std::vector<unsigned char> data;  // size rounded up to even
    std::unique_ptr<CRiffChunk> firstChild;
    std::unique_ptr<CRiffChunk> nextSibling;
    CRiffChunk* cursor = nullptr;  // null past the last child
    CRiffChunk* previous = nullptr;
    CRiffChunk* parent = nullptr;
    unsigned int index = 0;
    unsigned int id;
    unsigned int dataSize = 0;
    bool streaming = false;
};
