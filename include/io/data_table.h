// Content-keyed data table: blocks of data are filed by their bytes, and every
// distinct content gets one shared, reference-counted ident.
//
// A key is a chain of byte ranges (pieces). The caller collects a key with
// `initSequence` and `next`, asks `find`, and on a hit takes the filed module
// with `result`; on a miss it files the key with `insertSelection(ident)`,
// after which the table holds its own copy of the bytes.
//
// Not thread-safe: the caller holds one lock around every calling sequence,
// and since the module checksum uses the one running CRC-32 of crc32.h, no
// other CRC-32 sequence may run meanwhile.
#pragma once

#include <memory>

#include "include/general/crc32.h"
#include "include/list/binarytree.h"
#include "include/list/sortedlist.h"

// One piece of a key: the caller's bytes, or a private copy once `owned`.
class CDModule {
public:
    CDModule() = default;
    CDModule(unsigned char const* data, unsigned int length);
    CDModule(CDModule const&) = delete;
    CDModule& operator=(CDModule const&) = delete;
    // Frees the copy and the rest of the chain (never the caller's bytes).
    virtual ~CDModule();

    // Replaces the caller's bytes by a private copy.
    void duplicateData();

    // Three-way comparison by checksum, length, then bytes. `operator<` only
    // reports the outcome of the `operator>` just made on the same pair.
    bool operator>(CDModule const& other) const;
    bool operator<(CDModule const& other) const;

    unsigned char const* data = nullptr;
    unsigned int length = 0;
    unsigned int checksum = 0;  // CRC-32 of the bytes, taken when the piece is made
    bool owned = false;
    std::unique_ptr<CDModule> nextPiece;
};

template <class T>
class CModularDataTable;

// One key: a chain of pieces with the ident filed for it and its users.
template <class T>
class CDataModule {
public:
    CDataModule() = default;
    CDataModule(CDataModule const&) = delete;
    CDataModule& operator=(CDataModule const&) = delete;
    virtual ~CDataModule() = default;

    // A new piece over the caller's bytes, at the head of the chain.
    void insert(void const* data, unsigned int length)
    {
        auto piece = std::make_unique<CDModule>(static_cast<unsigned char const*>(data), length);
        piece->nextPiece = std::move(firstPiece);
        firstPiece = std::move(piece);
    }

    void duplicateData()
    {
        for (CDModule* piece = firstPiece.get(); piece; piece = piece->nextPiece.get())
            piece->duplicateData();
    }

    // The CRC-32 of all pieces' bytes joined in chain order; 0 for no pieces.
    void updateChecksum()
    {
        crc32::beginSequence();
        for (CDModule const* piece = firstPiece.get(); piece; piece = piece->nextPiece.get())
            crc32::calcNext(piece->data, piece->length);
        checksum = crc32::endSequence();
    }

    void clear() { firstPiece.reset(); }

    bool operator>(CDataModule const& other) const { return compare(other) > 0; }
    bool operator<(CDataModule const& other) const { return compare(other) < 0; }

    T ident{};
    int references = 0;
    unsigned int checksum = 0;
    std::unique_ptr<CDModule> firstPiece;
    CBinaryNode<CDataModule, OperatorSort>* contentNode = nullptr;
    CBinaryNode<CDataModule, IdentSort>* identNode = nullptr;

private:
    // By checksum, then piece by piece in chain order; a longer chain after an
    // equal start sorts after.
    int compare(CDataModule const& other) const
    {
        if (checksum != other.checksum)
            return checksum > other.checksum ? 1 : -1;
        CDModule const* a = firstPiece.get();
        CDModule const* b = other.firstPiece.get();
        for (; a && b; a = a->nextPiece.get(), b = b->nextPiece.get()) {
            if (*a > *b)
                return 1;
            if (*a < *b)
                return -1;
        }
        return a ? 1 : b ? -1 : 0;
    }
};

// The table: a content index that owns the filed modules, and an ident index
// over the same modules.
template <class T>
class CModularDataTable : public CBinaryTree<CDataModule<T>, OperatorSort> {
    typedef CBinaryTree<CDataModule<T>, OperatorSort> ContentIndex;

public:
    CModularDataTable() = default;
    ~CModularDataTable() override = default;

    // Starts a new key; the caller's bytes are untouched.
    void initSequence() { sequence.clear(); }

    // Adds a piece over the caller's bytes, which must stay unchanged until
    // `find` and, on a miss, `insertSelection` have run.
    void next(void const* data, unsigned int length) { sequence.insert(data, length); }

    // Selects the filed module equal to the working key.
    bool find()
    {
        sequence.updateChecksum();
        selection = this->lookup(sequence);
        return selection != nullptr;
    }

    // The selection with one more reference, or null.
    CDataModule<T>* result()
    {
        increase();
        return selection;
    }

    // Files the working key under `ident` with one reference. Null when the
    // content or the ident is already filed. The working key is empty after.
    CDataModule<T>* insertSelection(T const& ident)
    {
        // Taken again here, so that a key changed after `find` is filed by its own bytes.
        sequence.updateChecksum();
        auto module = std::make_unique<CDataModule<T>>();
        module->references = 1;
        module->checksum = sequence.checksum;
        module->firstPiece = std::move(sequence.firstPiece);
        module->ident = ident;
        module->duplicateData();

        module->contentNode = fileIn(*this, module.get());
        module->identNode = fileIn(identIndex, module.get());
        if (module->contentNode && module->identNode)
            return module.release();
        if (module->contentNode)
            removeNode(*this, module->contentNode);
        if (module->identNode)
            removeNode(identIndex, module->identNode);
        return nullptr;
    }

    // Selects the module filed under `ident`.
    bool lookupIdent(T const& ident)
    {
        selection = identIndex.lookup(ident);
        return selection != nullptr;
    }

    void increase()
    {
        if (selection)
            ++selection->references;
    }

    // Drops one reference of the selection. When that was the last one and
    // `remove` is set, the module leaves the table, is destroyed and the
    // selection is cleared: true. Otherwise it stays filed: false.
    bool discard(bool remove)
    {
        if (!selection)
            return false;
        if (--selection->references != 0 || !remove)
            return false;
        std::unique_ptr<CDataModule<T>> module(selection);
        selection = nullptr;
        removeNode(*this, module->contentNode);
        removeNode(identIndex, module->identNode);
        return true;
    }

    CDataModule<T>* selection = nullptr;
    CDataModule<T> sequence;
    CReferenceTree<CDataModule<T>, IdentSort> identIndex;

private:
    // Inserts the module in a new node; null when an equal one is filed.
    template <class Index>
    static typename Index::Node* fileIn(Index& index, CDataModule<T>* module)
    {
        if (!index.root) {
            index.root = new typename Index::Node(&index, nullptr, module);
            index.count = 1;
            return index.root;
        }
        typename Index::Node* node = index.root->insertRec(module);
        if (node->element != module)
            return nullptr;
        ++index.count;
        return node;
    }

    // Deletes the node only, never its module; the tree rebalances up to the root.
    template <class Index>
    static void removeNode(Index& index, typename Index::Node* node)
    {
        node->element = nullptr;
        node->terminate();
        --index.count;
    }
};
