/*
 * Holds typed values as elements and keeps lists of them in tree nodes, filled from config text,
 * from code or from binary files. A node has one dataType: the typed add methods throw when it
 * differs, while the typed getters convert between int, float and bool. Solving a comma-separated
 * text takes the type from its first entry and reports errors through a code and a message list
 * instead of throwing. It can copy in the entries of nodes under "definitions", so those must be
 * filled before the lists that refer to them. The size totalled at the end serves to charge such
 * copies to a budget.
 */
#include "include/general/link_anchor.h"
#include "include/io/typed_values.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "include/general/exception.h"
#include "include/general/log.h"
#include "include/io/config_locations.h"
#include "include/io/parsers.h"

// These tables are indexed by eDataType, so their order must match the enum's. type2str and
// str2type both rely on this one.
char const* const GLOBAL_DATA_NAME[DATA_TYPE_COUNT] = {"int", "float", "string", "bool"};
char const* const GLOBAL_DATA_NAMESHORT[DATA_TYPE_COUNT] = {"int", "fl", "str", "bool"};
unsigned int const GLOBAL_DATA_SIZE[DATA_TYPE_COUNT] = {4, 4, 1, 1};

namespace {

// Toward zero, saturating; a NaN read from a raw record gives 0.
int truncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    // 2147483648 is 2^31, which a float holds exactly; INT_MAX it cannot. Converting a float
    // outside the int range is undefined, hence the tests before the cast. 2.9 gives 2 and -2.9
    // gives -2.
    if (value >= 2147483648.0f)
        return INT_MAX;
    // Strictly less, because -2147483648 itself is a valid int and converts exactly.
    if (value < -2147483648.0f)
        return INT_MIN;
    return int(value);
}

// The part of a "label//value" text before or after its first "//"; the
// whole text when it holds none.
CString beforeMarker(CString const& text)
{
    // Pos counts from 1 and gives 0 for no match. In "ab//cd" it is 3, so the part before is the 2
    // characters from 1, and the part after starts at 5.
    unsigned const at = text.Pos(CString("//"));
    return at ? text.SubString(1, at - 1) : text;
}

CString afterMarker(CString const& text)
{
    unsigned const at = text.Pos(CString("//"));
    return at ? text.SubString(int(at) + 2, 0xFFFFFFFF) : text;
}

// What an entry holds, for the expansion budget: the element and its slot,
// and the text of a string entry.
std::size_t entryBytes(CDataElement const& element)
{
    constexpr std::size_t elementBytes = 64;
    auto const* const text = dynamic_cast<CStrDataElement const*>(&element);
    // A string of 10 bytes counts as 74, an int as 64.
    return elementBytes + (text ? text->value.Length() : 0);
}

// How a list's content is quoted in the messages about its entries: whole up
// to QUOTED_CONTENT bytes, else its beginning (cut between characters) and
// "...". A list that fails at every entry then costs in proportion to its
// length, not to its length squared, and the line of the "creation-error"
// that follows names where the list stands.
constexpr unsigned QUOTED_CONTENT = 64;

CString quotedContent(CString const& content)
{
    if (content.Length() <= QUOTED_CONTENT)
        return content;
    unsigned cut = QUOTED_CONTENT;
    // content[cut + 1] is the first byte left out, as positions count from 1. While it is a UTF-8
    // continuation byte (10xxxxxx), the cut would split a character and moves back. A two-byte
    // character at 64 and 65 thus leaves 63 bytes.
    while (cut > 0 && (static_cast<unsigned char>(content[cut + 1]) & 0xC0) == 0x80)
        --cut;
    return content.SubString(1, cut) + "...";
}

}  // namespace

// --- elements ----------------------------------------------------------------

bool CDataElement::setAsString(CString const&) { return false; }

CString CDataElement::getAsString() const { return CString(); }

// Transfers the value as raw bytes in the machine's own layout. One item of `size` bytes is asked
// for, so the result is 1 for a complete value and 0 otherwise, also for an element without data.
int CDataElement::load(std::FILE* f)
{
    if (size == 0 || !data)
        return 0;
    return int(std::fread(data, size, 1, f));
}

int CDataElement::save(std::FILE* f)
{
    if (size == 0 || !data)
        return 0;
    return int(std::fwrite(data, size, 1, f));
}

CDataElement* CDataElement::duplicate() const { return new CDataElement(data, size); }

bool CIntDataElement::setAsString(CString const& text) { return parseToInt(text, value); }

CString CIntDataElement::getAsString() const { return CString(value); }

bool CFloatDataElement::setAsString(CString const& text) { return parseToFloat(text, value); }

CString CFloatDataElement::getAsString() const { return FloatToStr(value); }

bool CBoolDataElement::setAsString(CString const& text) { return parseToBool(text, value); }

CString CBoolDataElement::getAsString() const { return value ? "true" : "false"; }

int CBoolDataElement::load(std::FILE* f)
{
    // Read into a byte and then compared, because a bool object holding anything but 0 or 1 is
    // undefined. A failed read leaves the old value.
    unsigned char byte;
    if (std::fread(&byte, 1, 1, f) != 1)
        return 0;
    value = byte != 0;
    return 1;
}

bool CStrDataElement::setAsString(CString const& text)
{
    value = text;
    return true;
}

int CStrDataElement::load(std::FILE* f) { return readString(value, f) ? 1 : 0; }

int CStrDataElement::save(std::FILE* f) { return writeString(value, f); }

// The caller owns the new element. A type outside the four gets one with no data, which loads and
// saves nothing and accepts no text.
CDataElement* type2element(eDataType type)
{
    switch (type) {
    case TYPE_INT: return new CIntDataElement();
    case TYPE_FLOAT: return new CFloatDataElement();
    case TYPE_STRING: return new CStrDataElement();
    case TYPE_BOOL: return new CBoolDataElement();
    default: return new CDataElement(nullptr, 0);
    }
}

CString type2str(eDataType type)
{
    // Tested before the range check, so that an undefined type has its own name and is not
    // reported as bad.
    if (type == TYPE_UNDEF)
        return "undef";
    if (type < 0 || unsigned(type) >= DATA_TYPE_COUNT)
        return "bad type";
    return GLOBAL_DATA_NAME[type];
}

// Matches the full names exactly; the short form "fl" gives TYPE_UNDEF.
eDataType str2type(CString const& name)
{
    for (unsigned i = 0; i < DATA_TYPE_COUNT; ++i)
        if (name == GLOBAL_DATA_NAME[i])
            return eDataType(i);
    return TYPE_UNDEF;
}

// --- group nodes -------------------------------------------------------------

CGroupNode::CGroupNode(CString const& name, CString const& operatorText, unsigned int count, eDataType type)
    : Lists::CTreeNode(name), dataType(type), operatorText(operatorText)
{
    // this-> is needed because the parameter `type` hides the member of that name.
    this->type = "Group";
    // The entries are made by type2element, so dataType must be set by now.
    fill(count);
}

CGroupNode::CGroupNode(CString const& name, unsigned int count, eDataType type)
    : CGroupNode(name, CString(), count, type)
{
}

CGroupNode::CGroupNode(CString const& name, CString const& operatorText, CString const& content, int& out,
                       Lists::CStringList& errors, Lists::CPolyTree* tree, CExpansionBudget* budget)
    : Lists::CTreeNode(name), operatorText(operatorText)
{
    type = "Group";
    // The node is constructed even when the text has errors; the caller learns of them through out
    // and errors.
    solve(content, out, errors, tree, budget);
}

CGroupNode::CGroupNode(CString const& name, CString const& content, int& out, Lists::CStringList& errors,
                       Lists::CPolyTree* tree, CExpansionBudget* budget)
    : CGroupNode(name, CString(), content, out, errors, tree, budget)
{
}

void CGroupNode::fill(unsigned int n)
{
    for (unsigned i = 0; i < n; ++i)
        addEmpty();
}

void CGroupNode::addInt(int value)
{
    if (dataType != TYPE_INT)
        throw new CException(ConfigLocation::FILE_NAME, "addInt", ConfigLocation::ADD_INT,
                             "trying to append int to " + type2str(dataType) + "-group");
    CVector<CDataElement>::append(new CIntDataElement(value));
}

void CGroupNode::addFloat(float value)
{
    if (dataType != TYPE_FLOAT)
        throw new CException(ConfigLocation::FILE_NAME, "addFloat", ConfigLocation::ADD_FLOAT,
                             "trying to append float to " + type2str(dataType) + "-group");
    CVector<CDataElement>::append(new CFloatDataElement(value));
}

void CGroupNode::addBool(bool value)
{
    if (dataType != TYPE_BOOL)
        throw new CException(ConfigLocation::FILE_NAME, "addBool", ConfigLocation::ADD_BOOL,
                             "trying to append bool to " + type2str(dataType) + "-group");
    CVector<CDataElement>::append(new CBoolDataElement(value));
}

void CGroupNode::addString(CString const& value)
{
    if (dataType != TYPE_STRING)
        throw new CException(ConfigLocation::FILE_NAME, "addString", ConfigLocation::ADD_STRING,
                             "trying to append string to " + type2str(dataType) + "-group");
    CVector<CDataElement>::append(new CStrDataElement(value));
}

// Parses into a new element first and appends it only on success, so a text that does not fit
// leaves the list unchanged.
bool CGroupNode::addAsString(CString const& text)
{
    CDataElement* const element = type2element(dataType);
    if (!element->setAsString(text)) {
        delete element;
        return false;
    }
    CVector<CDataElement>::append(element);
    return true;
}

void CGroupNode::addEmpty() { CVector<CDataElement>::append(type2element(dataType)); }

// Appends an entry and reads into it. The entry stays when the read fails; loadUpdate, in
// contrast, reads into an existing one.
void CGroupNode::load(std::FILE* f)
{
    CDataElement* const element = CVector<CDataElement>::append(type2element(dataType));
    element->load(f);
}

CString CGroupNode::getString(unsigned int i) const
{
    CDataElement const* const element = get(i);
    return element ? element->getAsString() : CString();
}

bool CGroupNode::setAsString(CString const& text, unsigned int i)
{
    CDataElement* const element = get(i);
    return element && element->setAsString(text);
}

// Converts by the element's real class, not by dataType. A string, an element without data or a
// null from get matches none of the casts and gives the default.
int CGroupNode::getInt(unsigned int i, int defaultValue) const
{
    CDataElement const* const element = get(i);
    if (auto const* e = dynamic_cast<CIntDataElement const*>(element))
        return e->value;
    if (auto const* e = dynamic_cast<CFloatDataElement const*>(element))
        return truncateToInt(e->value);
    if (auto const* e = dynamic_cast<CBoolDataElement const*>(element))
        return e->value ? 1 : 0;
    return defaultValue;
}

float CGroupNode::getFloat(unsigned int i, float defaultValue) const
{
    CDataElement const* const element = get(i);
    // An int above 2^24 may be rounded: 16777217 becomes 16777216.
    if (auto const* e = dynamic_cast<CIntDataElement const*>(element))
        return float(e->value);
    if (auto const* e = dynamic_cast<CFloatDataElement const*>(element))
        return e->value;
    if (auto const* e = dynamic_cast<CBoolDataElement const*>(element))
        return e->value ? 1.0f : 0.0f;
    return defaultValue;
}

bool CGroupNode::getBool(unsigned int i, bool defaultValue) const
{
    CDataElement const* const element = get(i);
    if (auto const* e = dynamic_cast<CIntDataElement const*>(element))
        return e->value != 0;
    if (auto const* e = dynamic_cast<CFloatDataElement const*>(element))
        return e->value != 0;
    if (auto const* e = dynamic_cast<CBoolDataElement const*>(element))
        return e->value;
    return defaultValue;
}

void CGroupNode::save(unsigned int i, std::FILE* f)
{
    if (CDataElement* const element = get(i))
        element->save(f);
}

void CGroupNode::loadUpdate(unsigned int i, std::FILE* f)
{
    if (CDataElement* const element = get(i))
        element->load(f);
}

// An active entry is a string that begins with "__". The cast gives null for a missing entry as
// well as for another type, so any index may be asked for as far as get accepts it.
bool CGroupNode::isActive(unsigned int i) const
{
    auto const* const element = dynamic_cast<CStrDataElement const*>(get(i));
    return dataType == TYPE_STRING && element && element->value.beginsWith("__");
}

unsigned int CGroupNode::activeCount() const
{
    unsigned n = 0;
    for (unsigned i = 0; i < count(); ++i)
        n += isActive(i) ? 1 : 0;
    return n;
}

// Looks at the last entry alone: an active one further up stays until those after it are gone. An
// entry of just "__" is removed too, but returns the same empty text as no entry at all.
CString CGroupNode::popActive()
{
    if (count() == 0 || !isActive(count() - 1))
        return CString();
    // Copied before removeLast takes the entry away. Starting at 3 drops the two underscores:
    // "__abc" gives "abc".
    CString const text = getString(count() - 1).SubString(3, 0xFFFFFFFF);
    removeLast();
    return text;
}

// A string is matched by its exact text, then by the part after "//" (of the
// last entry and of each earlier one), then by the part before "//"; other
// types by their raw bytes. The last entry is removed on a match.
int CGroupNode::indexSeekLast()
{
    unsigned const n = count();
    if (n == 0)
        return 0;
    unsigned const last = n - 1;
    if (dataType == TYPE_STRING) {
        CString const text = getString(last);
        CString (*const passes[])(CString const&) = {
            [](CString const& t) { return t; }, afterMarker, beforeMarker};
        // A whole pass runs over the list before the next begins, so an exact match further down
        // beats a label match higher up. With "x//a", "y//b" and the key "z//b", the first pass
        // finds nothing and the second compares "b" with "b" and returns 1.
        for (auto pass : passes) {
            // The same cut is applied to key and candidate. A text without "//" stays whole in
            // each pass, so the key "b" finds "y//b" in the second and the key "y" in the third.
            CString const wanted = pass(text);
            for (unsigned i = 0; i < last; ++i) {
                if (pass(getString(i)) == wanted) {
                    removeLast();
                    return int(i);
                }
            }
        }
        // The key is still in the list when this is thrown, unlike in the case of the other types
        // below.
        throw new CException(ConfigLocation::FILE_NAME, "indexSeekLast", ConfigLocation::INDEX_SEEK_LAST,
                             "unable to find string \"" + beforeMarker(text) + "\"");
    }
    CDataElement const* const wanted = get(last);
    for (unsigned i = 0; i < last; ++i) {
        CDataElement const* const candidate = get(i);
        // Sizes are compared first so that memcmp stays within both values, and size 0 skips it,
        // as there may be no data to point to. Being a byte comparison, it tells 0.0 from -0.0.
        bool const equal = candidate->size == wanted->size &&
                           (wanted->size == 0 || std::memcmp(candidate->data, wanted->data, wanted->size) == 0);
        if (equal) {
            removeLast();
            return int(i);
        }
    }
    // For these types a miss is a warning: the key is removed all the same and the result is 0.
    ErrMessage("warning: unable to find object of type " + type2str(dataType));
    removeLast();
    return 0;
}

// Gives a heading such as "name(2) [int]" and then one line per entry; "(...)" at the end marks an
// open list.
CString CGroupNode::list(CString const& indent) const
{
    CString text = name + "(" + CString(count()) + ") [" + type2str(dataType) + "]";
    for (unsigned i = 0; i < count(); ++i)
        text += "\n " + indent + getString(i);
    if (open)
        text += "\n " + indent + "(...)";
    return text;
}

// Each entry is tried as quoted string, int, float, bool, reference and "open" clause, in that
// order. A failing entry is reported and skipped, and the rest is still solved. out is written on
// failure alone, so the caller must preset it, and after several failures it holds the last code.
void CGroupNode::solve(CString const& content, int& out, Lists::CStringList& errors, Lists::CPolyTree* tree,
                       CExpansionBudget* budget)
{
    open = false;
    Lists::CStringList entries;
    entries.config.separators = ",";
    entries.config.quotes = "\"";
    entries.config.escapes = "\\";
    {
        Lists::CStringList::State state(content.Length());
        entries.split(state, content.c_str());
        entries.finalize(state);
    }

    CString const prefix = "syntax-error in section '" + quotedContent(content) + "': ";
    auto const fail = [&](int code, CString const& detail) {
        out = code;
        errors.add(prefix + detail);
    };

    for (unsigned i = 0; i < entries.count(); ++i) {
        CString const position(int(i + 1));
        CString const entry = entries.dequote(i);
        // Asked before any parsing, so a quoted "12" is a string and not a number.
        bool const quoted = entries.unquoted == 0;
        auto const mismatch = [&](char const* found) {
            fail(-4, "entry " + position + ": " + type2str(dataType) + " expected but " + found + " found");
        };

        int intValue;
        float floatValue;
        bool boolValue = false;
        if (quoted) {
            // Entry 1 may set the type; this i > 0 test and those below hold later entries to it.
            if (i > 0 && dataType != TYPE_STRING) {
                mismatch("string");
                continue;
            }
            dataType = TYPE_STRING;
            // dataType is assigned just before each add, since the add methods throw when it
            // differs.
            addString(entry);
        } else if (parseToInt(entry, intValue)) {
            // An int literal adapts to a float or bool list: "1.5, 2" gives 1.5 and 2.0, and
            // "true, 2" gives two true values. The other way round fails: in "1, 2.5" the second
            // entry is reported as a float where an int is expected.
            if (i > 0 && dataType != TYPE_INT && dataType != TYPE_FLOAT && dataType != TYPE_BOOL) {
                mismatch("int");
                continue;
            }
            if (i == 0 || dataType == TYPE_INT) {
                dataType = TYPE_INT;
                addInt(intValue);
            } else if (dataType == TYPE_FLOAT) {
                addFloat(float(intValue));
            } else {
                addBool(intValue != 0);
            }
        } else if (parseToFloat(entry, floatValue)) {
            // Reached when the int parse has failed, so a text that both parsers accept counts as
            // an int.
            if (i > 0 && dataType != TYPE_FLOAT) {
                mismatch("float");
                continue;
            }
            dataType = TYPE_FLOAT;
            addFloat(floatValue);
        } else if (!isKeyword(entry, "TOGGLE") && parseToBool(entry, boolValue)) {
            // A list has no previous value for TOGGLE to invert: it is not a bool entry.
            if (i > 0 && dataType != TYPE_BOOL) {
                mismatch("bool");
                continue;
            }
            dataType = TYPE_BOOL;
            addBool(boolValue);
        } else if (tree && entry.Length() > 2 && entry[1u] == '(' && entry[entry.Length()] == ')') {
            // Drops the parentheses: "(abc)" has length 5, so 3 characters are taken from position
            // 2. The length test above keeps "()" from being a reference with an empty name.
            CString const name = entry.SubString(2, entry.Length() - 2);
            Lists::CTreeNode* const definitions = tree->resolve("definitions", true);
            // The cast also gives null for a node of another class, which is then reported as not
            // found.
            CGroupNode* const definition =
                definitions && definitions->subtree
                    ? dynamic_cast<CGroupNode*>(definitions->subtree->find(true, name.c_str()))
                    : nullptr;
            if (!definition) {
                fail(-7, "unable to find definition \"" + name + "\"");
                continue;
            }
            // An empty definition is refused even as entry 1. The types must be equal: a
            // definition of ints does not widen in a float list as an int literal does.
            if (definition->count() == 0 || (i > 0 && definition->dataType != dataType)) {
                fail(-4, "entry " + position + " (definition \"" + name + "\"): " + type2str(dataType) +
                             " expected but " + type2str(definition->dataType) + " found");
                continue;
            }
            // Spent before anything is copied, so a refused definition adds no entry at all.
            // Without a budget there is no limit here.
            if (budget && !budget->spend(definition->solvedBytes())) {
                fail(-4, "entry " + position + " (definition \"" + name + "\"): expanded definitions would exceed " +
                             CString(static_cast<unsigned long long>(budget->granted())) + " bytes");
                continue;
            }
            for (unsigned k = 0; k < definition->count(); ++k)
                CVector<CDataElement>::append(definition->get(k)->duplicate());
            // Matters for entry 1, where the definition sets the type; later on it is equal
            // already.
            dataType = definition->dataType;
        } else {
            Lists::CStringList const words(entry);
            // Exactly two words, as in "open float". The clause adds no entry, so a list of it
            // alone is empty but typed, and literals after it must fit that type.
            if (words.count() == 2 && words.get(0) == "open") {
                eDataType const openType = str2type(words.get(1));
                if (openType == TYPE_UNDEF) {
                    fail(-5, "unknown type (\"" + words.get(1) + "\") for open data");
                } else if (i > 0 && openType != dataType) {
                    fail(-4, "entry " + position + ": 'open " + type2str(dataType) + "' expected");
                } else {
                    open = true;
                    dataType = openType;
                }
            } else {
                fail(-5, "unable to determine type of '" + entry + "'");
            }
        }
    }
    // Totalled over all entries, those copied from definitions included, so a definition built
    // from others counts with its full expanded size. Three ints give 192.
    solvedSize = 0;
    for (unsigned i = 0; i < count(); ++i)
        solvedSize += entryBytes(*get(i));
}
