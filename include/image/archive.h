// A chunk-file archive of folders and entries, both named by eight-character
// names: the root holds "VERS" (the version), "CONT" (a contents text) and
// the root folder's chunks. In a folder, "FLDR" announces a sub-folder whose
// chunks fill the "LIST" right after it; every other chunk goes to the
// archive's handleChunk. Folders with one name merge into one.
//
// The archive scans the file once, reading each chunk header once, so that a
// file whose chunks do not overlap is read whole within the headers the
// reader allows it; it keeps the tree and the contents text, and then holds
// the file open for reading entries' data on demand. The file is
// outside input: a cut file keeps what it holds, and a chunk whose data it
// does not hold reads as nothing (an empty contents text, no name). What
// would write past the tree's arrays or leave a name undefined (a name chunk
// shorter than its name, folders deeper than the stack, or whatever
// handleChunk refuses) fails the open with the code Malformed, and a tree
// too large for the memory left with OutOfMemory; neither has a text of its
// own: errorStr gives "undefined archive-error" for them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "include/io/file.h"
#include "include/io/riff_handler.h"
#include "include/list/sortedlist.h"
#include "include/list/vector.h"
#include "include/string/str_class.h"

namespace ArchiveDetail {

struct ById {
    template <class T>
    static auto const& of(T const* e) { return e->id; }
};

}  // namespace ArchiveDetail

// By the element's `id` member; 64-bit ids compare as signed integers.
struct IdSort : SortDetail::TProjectedSort<ArchiveDetail::ById> {
    template <class T, class K>
    static void create(T*& out, K const& key)
    {
        out = new T();
        out->id = key;
    }
};

template <class STAentry>
class CArchiveFolder {
public:
    virtual ~CArchiveFolder() = default;

    CNamed<CVector<CArchiveFolder>> folders;
    long long name = 0;
    CSorted<CVector<STAentry>, IdSort> entries;
};

namespace ArchiveCode {

constexpr int FileNotFound = -1;
constexpr int VersionMismatch = -2;
constexpr int UnableToReopen = -3;
constexpr int Malformed = -4;
// The tree the file asks for does not fit into the memory left.
constexpr int OutOfMemory = -5;

inline constexpr unsigned int NameSize = 8;

}  // namespace ArchiveCode

template <class STAentry>
class CArchive : public CFile {
public:
    typedef CArchiveFolder<STAentry> Folder;
    static constexpr unsigned int StackSize = 256;

    explicit CArchive(unsigned int version) : expectedVersion(version)
    {
        folders[0] = new Folder();
    }
    ~CArchive() override { delete folders[0]; }

    bool open(CString const& path)
    {
        CRiffFile riff;
        if (!riff.open(path.c_str())) {
            errorCode = ArchiveCode::FileNotFound;
            return false;
        }
        bool scanned = false;
        try {
            // The root is listed once, for the version and the contents as
            // for the scan: an archive whose chunks do not overlap has each
            // header read once, and so is read whole within what its size
            // has room for.
            std::vector<SRiffChunk> const root = listLevel(riff);
            if (readVersion(riff, root) != expectedVersion) {
                riff.close();
                errorCode = ArchiveCode::VersionMismatch;
                return false;
            }
            readContents(riff, root);
            emptyTree();
            scanned = scanFolder(riff, root);
        } catch (std::bad_alloc const&) {
            // What the scan holds stays in proportion to the file; only a
            // file too large for the memory left ends here.
            added.clear();
            contents.reset();
            emptyTree();
            errorCode = ArchiveCode::OutOfMemory;
            return false;
        }
        riff.close();
        if (!scanned) {
            emptyTree();
            errorCode = ArchiveCode::Malformed;
            return false;
        }
        errorCode = ArchiveCode::UnableToReopen;
        return CFile::open(path.c_str(), CFile::Direct);
    }

    bool enter(long long const& name)
    {
        Folder* folder = folders[top]->folders.lookup(name);
        if (!folder || top + 1u >= StackSize)
            return false;
        pathNames[top] = name;
        folders[++top] = folder;
        pathNames[top] = 0;
        return true;
    }

    bool dropBack()
    {
        if (top == 0)
            return false;
        pathNames[--top] = 0;
        return true;
    }

    STAentry* select64(long long const& id)
    {
        selected = folders[top]->entries.lookup(id);
        return selected;
    }
    STAentry* getSelected() const { return selected; }
    // The current folder, to list its sub-folders and entries.
    Folder const* currentFolder() const { return folders[top]; }
    char const* getContents() const { return contents ? contents.get() : ""; }
    int getErrorCode() const { return errorCode; }

    virtual char const* errorStr() const
    {
        switch (errorCode) {
        case ArchiveCode::FileNotFound: return "ARCHIVE_ERROR_FILE_NOT_FOUND";
        case ArchiveCode::VersionMismatch: return "ARCHIVE_ERROR_VERSION_MISMATCH";
        case ArchiveCode::UnableToReopen: return "ARCHIVE_ERROR_UNABLE_TO_REOPEN";
        default: return "undefined archive-error";
        }
    }

    // A chunk of a folder that is not a folder chunk; false refuses the file.
    virtual bool handleChunk(CRiffFile&, Folder*) { return true; }

protected:
    // Short: the chunk is shorter than a name. Missing: the file does not hold it.
    enum class NameRead { Read, Short, Missing };

    // The first eight bytes of the current chunk as a name.
    static NameRead readName(CRiffFile& riff, long long& name)
    {
        unsigned char bytes[ArchiveCode::NameSize];
        if (riff.getSize() < ArchiveCode::NameSize)
            return NameRead::Short;
        if (riff.get(bytes, ArchiveCode::NameSize) == 0)
            return NameRead::Missing;
        std::memcpy(&name, bytes, sizeof name);
        return NameRead::Read;
    }

    // The folder's entry of that id, made when it is missing.
    STAentry* entryOf(Folder* folder, long long id)
    {
        return addTo<IdSort>(folder->entries, added[folder].entries, id);
    }

    STAentry* selected = nullptr;

private:
    // What a scan adds to a folder, kept in order by name until the scan
    // ends and merged into the folder's sorted vectors then: a sorted vector
    // that takes n names one at a time, each before the ones it holds, moves
    // n²/2 pointers.
    template <class T>
    using Added = std::map<long long, std::unique_ptr<T>>;
    struct SAdded {
        Added<Folder> folders;
        Added<STAentry> entries;
    };

    template <class Sort, class T, class Present>
    static T* addTo(Present& present, Added<T>& added, long long name)
    {
        if (T* found = present.lookup(name))
            return found;
        std::unique_ptr<T>& slot = added[name];
        if (!slot) {
            T* made = nullptr;
            Sort::create(made, name);
            slot.reset(made);
        }
        return slot.get();
    }

    template <class T, class Present>
    static void merge(Added<T>& added, Present& present)
    {
        std::vector<std::unique_ptr<T>> ascending;
        ascending.reserve(added.size());
        for (auto& [name, element] : added)
            ascending.push_back(std::move(element));
        present.insertAll(ascending);
    }

    Folder* folderOf(Folder* parent, long long name)
    {
        return addTo<NameSort>(parent->folders, added[parent].folders, name);
    }

    void settleAdded()
    {
        for (auto& [folder, made] : added) {
            merge(made.folders, folder->folders);
            merge(made.entries, folder->entries);
        }
        added.clear();
    }

    // The folder scan of the reader's current container level, listed by
    // listLevel; false when the file is refused.
    bool scanFolder(CRiffFile& riff, std::vector<SRiffChunk> const& level)
    {
        added.clear();
        bool const scanned = scanLevel(riff, level);
        settleAdded();
        return scanned;
    }

    // The chunks of the reader's current container level, from the one
    // entering it read: each header of the level is read once.
    static std::vector<SRiffChunk> listLevel(CRiffFile& riff)
    {
        std::vector<SRiffChunk> level;
        for (bool more = riff.onFirst() || riff.first(); more; more = riff.next())
            level.push_back(riff.getChunk());
        return level;
    }

    // The first chunk of the level with that id; null when it has none.
    static SRiffChunk const* firstOf(std::vector<SRiffChunk> const& level, char const* id)
    {
        auto const found = std::find_if(level.begin(), level.end(),
                                        [id](SRiffChunk const& chunk) { return chunk.id == RiffFormat::idOf(id); });
        return found == level.end() ? nullptr : &*found;
    }

    // The scan of one listed level, returning to each of its chunks without
    // reading its header again; the folders and entries it makes wait in
    // `added`.
    bool scanLevel(CRiffFile& riff, std::vector<SRiffChunk> const& level)
    {
        Folder* pending = nullptr;
        for (SRiffChunk const& chunk : level) {
            if (!riff.revisit(chunk))
                return false;
            if (riff.isID("FLDR")) {
                long long name = 0;
                NameRead const read = readName(riff, name);
                if (read == NameRead::Short)
                    return false;
                pending = read == NameRead::Read ? folderOf(folders[top], name) : nullptr;
            } else if (riff.isID("LIST")) {
                if (pending && !scanList(riff, pending))
                    return false;
                pending = nullptr;
            } else {
                pending = nullptr;
                if (!handleChunk(riff, folders[top]))
                    return false;
            }
        }
        return true;
    }

    // The root's first "VERS" chunk, when it holds four bytes; else 0.
    unsigned int readVersion(CRiffFile& riff, std::vector<SRiffChunk> const& root)
    {
        SRiffChunk const* const version = firstOf(root, "VERS");
        unsigned char bytes[4];
        if (!version || version->size != 4 || !riff.revisit(*version) || riff.get(bytes, 4) == 0)
            return 0;
        return RiffFormat::readLE32(bytes);
    }

    // The root's first "CONT" chunk, sized only by what the file holds: a
    // contents chunk that reaches past it gives an empty text.
    void readContents(CRiffFile& riff, std::vector<SRiffChunk> const& root)
    {
        SRiffChunk const* const text = firstOf(root, "CONT");
        unsigned int size = text ? text->size : 0;
        if (!text || std::uint64_t{text->offset} + size > riff.size() || !riff.revisit(*text))
            size = 0;
        contents = std::make_unique<char[]>(std::size_t{size} + 1);
        if (size != 0 && riff.get(contents.get(), size) == 0)
            contents[0] = 0;
    }

    void emptyTree()
    {
        folders[0]->folders.clear();
        folders[0]->entries.clear();
        top = 0;
        pathNames[0] = 0;
        selected = nullptr;
    }

    // The contents of a listed sub-folder.
    bool scanList(CRiffFile& riff, Folder* folder)
    {
        if (top + 1u >= StackSize || !riff.enter())
            return false;
        folders[++top] = folder;
        bool const ok = scanLevel(riff, listLevel(riff));
        riff.dropBack();
        --top;
        return ok;
    }

    Folder* folders[StackSize] = {};
    unsigned char top = 0;
    long long pathNames[StackSize] = {};
    std::unique_ptr<char[]> contents;
    std::map<Folder*, SAdded> added;
    unsigned int expectedVersion;
    int errorCode = 0;
};
