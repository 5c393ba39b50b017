// Data cells: one editable value shaped by a key template, with what an
// editor list needs and a binary record.
//
// Record of one cell (little-endian; values as their elements save them):
//   simple            the value
//   multikey          u32 count n, [open: the n keys,] the n values
//   selection         the chosen choice's value
//   multiselection    u32 count n, the n chosen choices' values
//   skip              nothing
// Choices are stored by value, so a record survives a reordered choice list.
// A record file ends with a table of u32 record offsets in reverse order (the
// last four bytes hold offset 0); the writer of the file appends it from the
// cells' `filePos`.
//
// Format of a cell: three bytes, open + 1, template kind + 1, data type + 1
// (a template without a data type ends its format after two bytes).
#pragma once

#include <cstdio>
#include <memory>

#include "include/io/key_template.h"
#include "include/io/typed_values.h"

class CDataCell {
public:
    // `node` must outlive the cell.
    explicit CDataCell(CDataNode* node);
    ~CDataCell();
    CDataCell(CDataCell const&) = delete;
    CDataCell& operator=(CDataCell const&) = delete;

    // Sets the value up by the template's kind.
    void setupData();

    // The rows of `rows` (and the append row when open), else 1.
    unsigned rowCount() const;
    // Active text choices of a selection or multiselection.
    unsigned activeCount() const;
    // Simple and multikey cells take typed text.
    bool stringInput() const;
    CString format() const;
    // One-line summary.
    CString list() const;
    CString listRow(unsigned i) const;
    CString listFull() const;

    // Selecting row i: appends on the append row, toggles a bool.
    bool hit(unsigned i);
    // Steps a bool or a choice of row i; choices wrap at both ends.
    bool strafe(char step, unsigned i);
    // Typed text for row i; on the append row of a multikey cell a new key.
    bool fetchInput(CString const& text, unsigned i);
    // Removes the last row of an open cell.
    bool drop();
    bool popActive(CString* text);

    // Writes the record at the file's position, which goes to `filePos`.
    void save(std::FILE* f);
    // Reads a record written by `save`. A chosen number that the list does
    // not hold selects choice 0 after a warning box; a chosen text that it
    // does not hold throws a CException*. A closed multikey cell reads no
    // more values than it has rows. False when the record is incomplete; on
    // a throw or false the cell, its template and the file position are as
    // they were before.
    bool load(std::FILE* f);
    // Reads one value of the template list's type and appends it to the list.
    bool append(std::FILE* f);
    // As append, then the new entry becomes "<its text>//<label>" (its text
    // without enclosing double quotes); only text lists take that.
    bool append(std::FILE* f, CString const& label);

    CDataNode* node = nullptr;
    std::unique_ptr<CDataElement> element;  // the value of a simple cell
    std::unique_ptr<CGroupNode> rows;       // multikey values, or multiselection choice indices
    unsigned int selected = 0;               // the choice of a selection cell
    bool open = false;                       // shows an "<append new>" row
    unsigned int filePos = 0;                // where the record was last saved

private:
    int kind() const;
    // The template's keys or choices; null when it has none.
    CGroupNode* templateList() const;
    bool isAppendRow(unsigned i) const;
    CString choiceText(unsigned index) const;
    CString keyRowText(unsigned i) const;
    bool loadRecord(std::FILE* f);
};

// Equal length, and every three bytes equal unless either side is a skip cell.
bool formatMatch(CString const& a, CString const& b);
// "open " for open cells, the kind's short name, then the type's short name
// in parentheses, per cell, joined by ",".
CString getFormatDescription(CString const& format);
// Moves the file to the offset table's entry n (then `offset` bytes further).
bool seekPos(unsigned n, std::FILE* f);
bool seekPos(unsigned n, std::FILE* f, long offset);
