/*
 * Keeps one editable value in the shape its template node prescribes, shows it as rows of text,
 * changes it on editor input and moves it to and from a binary record. The constructor runs
 * `setupData`, which creates the storage for the node's kind, and the other methods branch on that
 * same kind. Keys and choices live in the node's list, not in the cell, so adding, dropping or
 * loading keys changes the template too. Choices are held as indices but recorded as values, which
 * `findChoice` turns back into indices on loading. The free functions at the end compare and
 * describe format strings and find records through the offset table.
 */
#include "include/general/link_anchor.h"
#include "include/io/data_cell.h"

#include <algorithm>
#include <vector>

#include "include/general/exception.h"

namespace {

constexpr char const* ROWS_NAME = "DataCell";
constexpr char const* APPEND_ROW = "<append new>";
constexpr char const* KEY_ARROW = " -> ";
constexpr unsigned FORMAT_LENGTH = 3;
// The kind byte of a skip cell as it stands in a format string, where kinds are stored plus one.
constexpr char SKIP_KIND_BYTE = CDataNode::SKIP + 1;

using Element = std::unique_ptr<CDataElement>;

// Shifting the bytes out one by one makes the record independent of the host's byte order: 258 is
// written as 2, 1, 0, 0.
bool writeU32(std::FILE* f, unsigned int value)
{
    unsigned char const bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    return std::fwrite(bytes, 1, 4, f) == 4;
}

bool readU32(std::FILE* f, unsigned int& value)
{
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, f) != 4)
        return false;
    // The top byte is made unsigned before its shift, because a byte of 128 or more moved up 24
    // bits does not fit a signed int.
    value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<unsigned int>(bytes[3]) << 24;
    return true;
}

// A new value of `type` read from the file; null when the record is incomplete.
Element readValue(eDataType type, std::FILE* f)
{
    Element value(type2element(type));
    return value->load(f) == 1 ? std::move(value) : nullptr;
}

// Entry i of the list, or the list type's default when it has none, so that
// the record keeps its layout.
void saveOrDefault(CGroupNode& list, unsigned i, std::FILE* f)
{
    if (list.get(i))
        list.save(i, f);
    else
        Element(type2element(list.dataType))->save(f);
}

bool toggle(CDataElement* value)
{
    // The cast gives null for a null pointer as well as for an element of another type, so callers
    // pass whatever the row holds and get false when there is no bool to flip.
    auto* const flag = dynamic_cast<CBoolDataElement*>(value);
    if (!flag)
        return false;
    flag->value = !flag->value;
    return true;
}

// The index of the choice that holds `value`, by the list's own mapping:
// texts exactly or by either side of "//", other types by their raw bytes.
// A value no number matches selects choice 0 after a warning box; a text
// that no choice holds throws, and the list is left as it was.
unsigned findChoice(CGroupNode& choices, Element value)
{
    // The list takes ownership, and the value stands as its last entry while `indexSeekLast` looks
    // for its match. If that throws, the entry must go again, or the template would keep a choice
    // that came only from the record.
    choices.append(value.release());
    try {
        return unsigned(choices.indexSeekLast());
    } catch (CException*) {
        choices.erase(choices.count() - 1);
        throw;
    }
}

// Steps `current` through `count` choices; below 0 goes to the last, past
// the end to the first.
bool stepChoice(long long current, char step, unsigned count, unsigned& result)
{
    // With no choices, `count - 1` would wrap round to a huge index.
    if (count == 0)
        return false;
    // The signed 64-bit sum holds a negative result as well as any unsigned index. With 3 choices,
    // 2 + 1 = 3 gives 0 and 0 - 1 = -1 gives 2. A larger step is not carried over: 1 + 5 = 6 also
    // gives 0.
    long long const next = current + step;
    result = next < 0 ? count - 1 : next >= count ? 0 : unsigned(next);
    return true;
}

}  // namespace

CDataCell::CDataCell(CDataNode* node) : node(node) { setupData(); }

CDataCell::~CDataCell() = default;

// Clears all value state first, so it can run again after the node has changed. Afterwards a
// simple cell has `element`, and a multikey or multiselection cell has `rows`; the other methods
// use these without a null check, so a change of the node's kind needs a new call.
void CDataCell::setupData()
{
    element.reset();
    rows.reset();
    selected = 0;
    open = false;
    switch (kind()) {
    case CDataNode::SIMPLE:
        element.reset(type2element(node->dataType));
        break;
    case CDataNode::MULTIKEY:
        // One value row per key, so that row i belongs to key i. A multikey cell opens only when
        // the template has a list, which lets the code for open multikey cells use
        // `templateList()` unchecked.
        rows = std::make_unique<CGroupNode>(ROWS_NAME, templateList() ? templateList()->count() : 0, node->dataType);
        open = templateList() && templateList()->open;
        break;
    case CDataNode::MULTISELECTION:
        rows = std::make_unique<CGroupNode>(ROWS_NAME, 0, TYPE_INT);
        // A new multiselection starts with one row on choice 0, so together with the append row it
        // shows two rows.
        rows->addInt(0);
        open = true;
        break;
    default:
        break;
    }
}

// A missing node or a kind outside the known range counts as a skip cell, so every switch on the
// kind ends in its default branch for them.
int CDataCell::kind() const
{
    if (!node || node->fieldKind < 0 || unsigned(node->fieldKind) >= FIELD_KIND_COUNT)
        return CDataNode::SKIP;
    return node->fieldKind;
}

CGroupNode* CDataCell::templateList() const { return node ? node->group.get() : nullptr; }

// The append row follows the stored rows: with 2 rows in an open cell, `rowCount` is 3 and row 2
// is the append row. It has no entry in `rows`.
bool CDataCell::isAppendRow(unsigned i) const { return open && i == rowCount() - 1; }

CString CDataCell::choiceText(unsigned index) const
{
    return templateList() ? templateList()->getString(index) : CString();
}

// Texts read from records may hold zero bytes, which the checked "+" of two
// texts refuses; these texts are built by appending instead.
CString CDataCell::keyRowText(unsigned i) const
{
    CString text = choiceText(i);
    text += KEY_ARROW;
    if (rows)
        text += rows->getString(i);
    return text;
}

// ---------------------------------------------------------------- listing

unsigned CDataCell::rowCount() const { return rows ? rows->count() + (open ? 1 : 0) : 1; }

unsigned CDataCell::activeCount() const
{
    bool const choosing = kind() == CDataNode::SELECTION || kind() == CDataNode::MULTISELECTION;
    return choosing && templateList() ? templateList()->activeCount() : 0;
}

bool CDataCell::stringInput() const { return kind() == CDataNode::SIMPLE || kind() == CDataNode::MULTIKEY; }

CString CDataCell::format() const
{
    // Adding one keeps a closed cell's open byte at 1 and a kind of 0 at 1; a zero byte there
    // would end the text early, since it is built from a zero-terminated array.
    char const bytes[FORMAT_LENGTH + 1] = {char(open + 1), char(kind() + 1),
                                           char((node ? node->dataType : TYPE_UNDEF) + 1), 0};
    return CString(bytes);
}

CString CDataCell::list() const
{
    switch (kind()) {
    case CDataNode::SIMPLE:
        return element->getAsString();
    case CDataNode::MULTIKEY:
    case CDataNode::MULTISELECTION:
        return "multi";
    case CDataNode::SELECTION:
        return choiceText(selected);
    default:
        return CString();
    }
}

CString CDataCell::listRow(unsigned i) const
{
    // This test comes first because the lookups below would ask `rows` for an entry it does not
    // have.
    if (isAppendRow(i))
        return APPEND_ROW;
    switch (kind()) {
    case CDataNode::SIMPLE:
        return element->getAsString();
    case CDataNode::MULTIKEY:
        return keyRowText(i);
    case CDataNode::MULTISELECTION: {
        // A row that is not an int, or holds a negative index, shows as empty text instead of
        // being cast to a huge index.
        auto const* const row = dynamic_cast<CIntDataElement const*>(rows->get(i));
        return row && row->value >= 0 ? choiceText(unsigned(row->value)) : CString();
    }
    default:
        return choiceText(selected);
    }
}

CString CDataCell::listFull() const
{
    switch (kind()) {
    case CDataNode::SIMPLE:
        return element->getAsString();
    case CDataNode::SELECTION:
        return choiceText(selected);
    case CDataNode::MULTIKEY:
    case CDataNode::MULTISELECTION: {
        CString text;
        // Runs over the stored rows only, so the append row never appears in the full text.
        for (unsigned i = 0; i < rows->count(); ++i) {
            if (i > 0)
                text += "\n";
            text += kind() == CDataNode::MULTIKEY ? keyRowText(i) : listRow(i);
        }
        return text;
    }
    default:
        return "error";
    }
}

// ---------------------------------------------------------------- editing

bool CDataCell::hit(unsigned i)
{
    // A multikey cell gets a key in the template and a value in `rows` in the same step, which
    // keeps both lists paired by index.
    if (isAppendRow(i)) {
        // A multiselection's new row (an int) chooses index 0.
        if (kind() == CDataNode::MULTIKEY)
            templateList()->addEmpty();
        rows->addEmpty();
        return true;
    }
    if (kind() == CDataNode::SIMPLE)
        return toggle(element.get());
    return kind() == CDataNode::MULTIKEY && toggle(rows->get(i));
}

bool CDataCell::strafe(char step, unsigned i)
{
    if (isAppendRow(i))
        return false;
    unsigned const count = templateList() ? templateList()->count() : 0;
    switch (kind()) {
    case CDataNode::SIMPLE:
        return toggle(element.get());
    case CDataNode::MULTIKEY:
        return toggle(rows->get(i));
    case CDataNode::SELECTION:
        // `selected` is passed by value as the current index and by reference as the result, so it
        // stays unchanged when there are no choices.
        return stepChoice(selected, step, count, selected);
    case CDataNode::MULTISELECTION: {
        auto* const row = dynamic_cast<CIntDataElement*>(rows->get(i));
        unsigned next;
        if (!row || !stepChoice(row->value, step, count, next))
            return false;
        row->value = int(next);
        return true;
    }
    default:
        return false;
    }
}

bool CDataCell::fetchInput(CString const& text, unsigned i)
{
    switch (kind()) {
    case CDataNode::SIMPLE:
        // A simple cell hands the text to its element and returns false regardless, so the result
        // does not tell whether the value changed.
        element->setAsString(text);
        return false;
    case CDataNode::MULTIKEY:
        // Any index from the append row on counts as the append row. The text becomes the new key,
        // and its value row is added only once the template has accepted that key; otherwise the
        // two lists would differ in length.
        if (open && i >= rowCount() - 1) {
            if (!templateList()->addAsString(text))
                return false;
            rows->addEmpty();
            return true;
        }
        return rows->setAsString(text, i);
    default:
        return false;
    }
}

bool CDataCell::drop()
{
    // Only multikey and multiselection cells are ever open.
    if (!open)
        return false;
    // Key and value are removed together to keep the pairing. Each count is tested on its own,
    // because `count() - 1` on an empty list would wrap round. An open cell returns true even if
    // nothing was left to remove.
    if (kind() == CDataNode::MULTIKEY && templateList()->count() > 0)
        templateList()->erase(templateList()->count() - 1);
    if (rows->count() > 0)
        rows->erase(rows->count() - 1);
    return true;
}

bool CDataCell::popActive(CString* text)
{
    // A nonzero `activeCount` also proves that the template list exists, so it needs no check of
    // its own below.
    if (!text || activeCount() == 0)
        return false;
    *text = templateList()->popActive();
    return true;
}

// ---------------------------------------------------------------- records

void CDataCell::save(std::FILE* f)
{
    // `ftell` reports failure as -1, which is stored as 0.
    long const position = std::ftell(f);
    filePos = position < 0 ? 0 : unsigned(position);
    switch (kind()) {
    case CDataNode::SIMPLE:
        element->save(f);
        break;
    case CDataNode::MULTIKEY:
        writeU32(f, rows->count());
        // Only an open cell records its keys, and it writes all of them before the first value;
        // `loadRecord` relies on this order.
        if (open)
            for (unsigned i = 0; i < rows->count(); ++i)
                saveOrDefault(*templateList(), i, f);
        for (unsigned i = 0; i < rows->count(); ++i)
            rows->save(i, f);
        break;
    case CDataNode::SELECTION:
        if (templateList())
            saveOrDefault(*templateList(), selected, f);
        break;
    case CDataNode::MULTISELECTION:
        writeU32(f, rows->count());
        // A row index of -1 becomes 4294967295 as unsigned, which lies past the end of the list,
        // so the list type's default is written and the number of values still equals the count.
        if (templateList())
            for (unsigned i = 0; i < rows->count(); ++i)
                saveOrDefault(*templateList(), unsigned(rows->getInt(i, -1)), f);
        break;
    default:
        break;
    }
}

bool CDataCell::load(std::FILE* f)
{
    long const start = std::ftell(f);
    // Goes back to the record's start after an incomplete record and after an exception alike;
    // without a known start the position is left alone.
    auto const rewind = [&] {
        if (start >= 0)
            std::fseek(f, start, SEEK_SET);
    };
    try {
        if (loadRecord(f))
            return true;
    } catch (CException*) {
        rewind();
        throw;
    }
    rewind();
    return false;
}

// Everything is read before anything changes, so that a record that fails
// half-way leaves the cell and its template alone.
bool CDataCell::loadRecord(std::FILE* f)
{
    unsigned n = 0;
    switch (kind()) {
    case CDataNode::SIMPLE: {
        Element value = readValue(node->dataType, f);
        if (!value)
            return false;
        element = std::move(value);
        return true;
    }
    case CDataNode::MULTIKEY: {
        if (!readU32(f, n))
            return false;
        // The keys wait here, owned by the vector, until the values have been read too; an early
        // return frees them and the template keeps its old keys.
        std::vector<Element> keys;
        if (open) {
            for (unsigned k = 0; k < n; ++k) {
                keys.push_back(readValue(templateList()->dataType, f));
                if (!keys.back())
                    return false;
            }
        }
        // A closed cell reads no values beyond its rows: the file position
        // then stops short of the record's end.
        unsigned const values = open ? n : std::min(n, rows->count());
        auto fresh = std::make_unique<CGroupNode>(ROWS_NAME, 0, node->dataType);
        for (unsigned k = 0; k < values; ++k) {
            Element value = readValue(node->dataType, f);
            if (!value)
                return false;
            fresh->append(value.release());
        }
        if (open) {
            templateList()->clear();
            for (Element& key : keys)
                templateList()->append(key.release());
        } else {
            // Rows the record did not reach keep their values: with 4 rows and 1 value read, rows
            // 1 to 3 are copied over, so the row count still fits the keys.
            for (unsigned k = fresh->count(); k < rows->count(); ++k)
                fresh->append(rows->get(k)->duplicate());
        }
        rows = std::move(fresh);
        return true;
    }
    case CDataNode::SELECTION: {
        Element value = templateList() ? readValue(templateList()->dataType, f) : nullptr;
        if (!value)
            return false;
        // If `findChoice` throws, the assignment does not happen and the old choice stays.
        selected = findChoice(*templateList(), std::move(value));
        return true;
    }
    case CDataNode::MULTISELECTION: {
        if (!templateList() || !readU32(f, n))
            return false;
        auto fresh = std::make_unique<CGroupNode>(ROWS_NAME, 0, TYPE_INT);
        for (unsigned k = 0; k < n; ++k) {
            Element value = readValue(templateList()->dataType, f);
            if (!value)
                return false;
            // Each stored value is matched separately, and `rows` is replaced only after the last
            // one, so an exception on a later value keeps the old rows.
            fresh->addInt(int(findChoice(*templateList(), std::move(value))));
        }
        rows = std::move(fresh);
        return true;
    }
    default:
        return true;
    }
}

// Extends the template's list and leaves the cell's own choice alone. Unlike `load`, it does not
// move the file back when the value is incomplete.
bool CDataCell::append(std::FILE* f)
{
    Element value = templateList() ? readValue(templateList()->dataType, f) : nullptr;
    if (!value)
        return false;
    templateList()->append(value.release());
    return true;
}

bool CDataCell::append(std::FILE* f, CString const& label)
{
    if (!append(f))
        return false;
    unsigned const last = templateList()->count() - 1;
    CString text = templateList()->getString(last);
    // Text positions count from 1. A text of 5 characters, "abc" with its quotes, becomes the 3
    // characters from position 2. The length test keeps a lone quote from counting as both the
    // opening and the closing one.
    if (text.Length() >= 2 && text[1u] == '"' && text[text.Length()] == '"')
        text = text.SubString(2, text.Length() - 2);
    text += "//";
    text += label;
    templateList()->setAsString(text, last);
    return true;
}

// ---------------------------------------------------------------- formats

bool formatMatch(CString const& a, CString const& b)
{
    if (a.Length() != b.Length())
        return false;
    // Steps through the cells at positions 1, 4, 7 and so on. A skip cell on either side excuses
    // only its own three bytes; the cells after it are still compared.
    for (unsigned start = 1; start <= a.Length(); start += FORMAT_LENGTH) {
        if (a[start + 1] == SKIP_KIND_BYTE || b[start + 1] == SKIP_KIND_BYTE)
            continue;
        // The second bound stops at the end of the text when the last cell has only two bytes.
        for (unsigned k = start; k < start + FORMAT_LENGTH && k <= a.Length(); ++k)
            if (a[k] != b[k])
                return false;
    }
    return true;
}

CString getFormatDescription(CString const& format)
{
    CString description;
    for (unsigned start = 1; start <= format.Length(); start += FORMAT_LENGTH) {
        // Going through unsigned char keeps bytes above 127 from turning negative. The open byte
        // is left as stored, so 1 means closed, while kind and type get their added one taken off.
        int const openByte = static_cast<unsigned char>(format[start]);
        int const kind = static_cast<unsigned char>(format[start + 1]) - 1;
        int const type = static_cast<unsigned char>(format[start + 2]) - 1;
        if (start > 1)
            description += ",";
        if (kind != CDataNode::SKIP && openByte != 1)
            description += "open ";
        // An unknown kind or type is shown as "?" instead of indexing outside the name tables.
        bool const knownKind = kind >= 0 && unsigned(kind) < FIELD_KIND_COUNT;
        description += knownKind ? GLOBAL_FIELD_NAMESHORT[kind] : "?";
        description += "(";
        if (kind != CDataNode::SKIP && type != TYPE_UNDEF)
            description += type >= 0 && unsigned(type) < DATA_TYPE_COUNT ? GLOBAL_DATA_NAMESHORT[type] : "?";
        description += ")";
    }
    return description;
}

bool seekPos(unsigned n, std::FILE* f)
{
    unsigned offset;
    // Entry n starts 4 * (n + 1) bytes before the end of the file: entry 0 at -4, entry 2 at -12.
    // The offset read there is then the target of the second seek. After a false result the
    // position may have moved.
    return std::fseek(f, -4 * (static_cast<long>(n) + 1), SEEK_END) == 0 && readU32(f, offset) &&
           std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0;
}

bool seekPos(unsigned n, std::FILE* f, long offset)
{
    // The first call leaves the file at the record's start, so `offset` counts from there.
    return seekPos(n, f) && std::fseek(f, offset, SEEK_CUR) == 0;
}
