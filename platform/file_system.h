// The file system: attributes, folders, listing, copying, moving, deleting,
// temporary files and the current folder. A `\` in any path separates
// folders like `/`. Every call reports failure by its result only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/native_path.h"

namespace Platform {

struct SFileStatus {
    bool folder = false;
    std::int64_t writeTime = 0;     // seconds since 1970
    std::int64_t creationTime = 0;  // seconds since 1970; 0 when the file system keeps none
};

// False when the path has no attributes (it does not exist or cannot be
// reached); symbolic links are followed.
bool fileStatus(char const* path, SFileStatus& status);

// A file only; folders are refused.
bool deleteFile(char const* path);
// An empty folder only.
bool removeFolder(char const* path);

enum class eMakeFolder { Created, Exists, Failed };
// One level; `Exists` when anything (file or folder) already has the name.
eMakeFolder makeFolder(char const* path);

// Moves or renames a file or folder. Fails when `to` exists; a file (not a
// folder) is copied and then deleted when the two lie on different devices.
bool moveFile(char const* from, char const* to);

// Copies a regular file with its permission bits and last-write time. With
// `failIfExists` an existing `to` makes it fail, else `to` is replaced; a
// copy onto the source itself always fails.
bool copyFile(char const* from, char const* to, bool failIfExists);

// The current folder; empty when it cannot be read (or is longer than 4095).
std::string currentFolder();
bool setCurrentFolder(char const* path);

// Creates a new empty file named `prefix` (first three characters), six
// unique characters and ".tmp" in `folder`; its path goes to `path`.
bool createTempFile(char const* folder, char const* prefix, std::string& path);

struct SFolderEntry {
    std::string name;
    bool folder = false;
};

// The entries of one folder, "." and ".." included, in the order the file
// system gives them.
class CFolderListing {
public:
    explicit CFolderListing(char const* folder);
    ~CFolderListing();
    CFolderListing(CFolderListing const&) = delete;
    CFolderListing& operator=(CFolderListing const&) = delete;

    // False when the folder could not be opened for listing.
    bool opened() const { return handle != nullptr; }
    // The next entry; false at the end.
    bool next(SFolderEntry& entry);

private:
    std::string folder;
    void* handle = nullptr;
};

}  // namespace Platform
