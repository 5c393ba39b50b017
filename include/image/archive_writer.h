// Writes archives in the layout CArchive reads: "VERS" first (so that the
// root's first bytes cannot pass for a form type), then whatever is added, in
// order. Folders nest: beginFolder writes "FLDR" and opens the "LIST" that
// the following chunks fill until endFolder.
#pragma once

#include <vector>

#include "include/io/riff_chunk.h"

class CArchiveWriter {
public:
    explicit CArchiveWriter(unsigned int version);
    // Without a "VERS" chunk, for archives that test the reader.
    CArchiveWriter() = default;

    void addContents(char const* text);
    void beginFolder(char const* name);
    // A "LIST" without its "FLDR", which readers skip.
    void beginList();
    // False at the root.
    bool endFolder();
    // "ID  " with the eight-character id, then one "FACE" per record.
    void addEntry(char const* id, std::vector<std::vector<unsigned char>> const& faces);
    // Any chunk in the current folder, for archives that test the reader.
    void addChunk(char const* id, void const* data, unsigned int length);
    void addName(char const* id, char const* name);

    bool save(char const* path);
    // The file's bytes.
    std::vector<unsigned char> bytes();

private:
    CRiffChunk root;
    CRiffChunk* folder = &root;
};
