// Typed values of configuration lists.
//
// A CDataElement holds one value and transfers it as text and as raw bytes;
// a CGroupNode is a configuration tree node that is also a list of such
// values, all of one data type, fixed by the list's first entry.
#pragma once

#include <cstddef>
#include <cstdio>

#include "include/io/expansion_budget.h"
#include "include/list/polytree.h"
#include "include/list/stringlist.h"
#include "include/list/vector.h"
#include "include/string/str_class.h"

enum eDataType : int {
    TYPE_UNDEF = -1,
    TYPE_INT = 0,
    TYPE_FLOAT = 1,
    TYPE_STRING = 2,
    TYPE_BOOL = 3,
};

constexpr unsigned DATA_TYPE_COUNT = 4;

// Indexed by the data type.
extern char const* const GLOBAL_DATA_NAME[DATA_TYPE_COUNT];
extern char const* const GLOBAL_DATA_NAMESHORT[DATA_TYPE_COUNT];
extern unsigned int const GLOBAL_DATA_SIZE[DATA_TYPE_COUNT];  // bytes of the raw value

// One value; the base class transfers `size` raw bytes at `data` (not owned).
class CDataElement {
public:
    CDataElement(void* data, unsigned int size) : size(size), data(data) {}
    virtual ~CDataElement() = default;
    CDataElement(CDataElement const&) = delete;
    CDataElement& operator=(CDataElement const&) = delete;

    // Takes the value from its text; false (value unchanged) when it does not parse.
    virtual bool setAsString(CString const& text);
    virtual CString getAsString() const;
    // Raw value from / to a file; the item count (1, or 0 on failure).
    virtual int load(std::FILE* f);
    virtual int save(std::FILE* f);
    // A new element of the same kind and value, owned by the caller.
    virtual CDataElement* duplicate() const;

    unsigned int size;
    void* data;
};

class CIntDataElement : public CDataElement {
public:
    explicit CIntDataElement(int value = 0) : CDataElement(&this->value, 4), value(value) {}
    bool setAsString(CString const& text) override;
    CString getAsString() const override;
    CDataElement* duplicate() const override { return new CIntDataElement(value); }

    int value;
};

class CFloatDataElement : public CDataElement {
public:
    explicit CFloatDataElement(float value = 0) : CDataElement(&this->value, 4), value(value) {}
    bool setAsString(CString const& text) override;
    CString getAsString() const override;
    CDataElement* duplicate() const override { return new CFloatDataElement(value); }

    float value;
};

class CBoolDataElement : public CDataElement {
public:
    explicit CBoolDataElement(bool value = false) : CDataElement(&this->value, 1), value(value) {}
    bool setAsString(CString const& text) override;
    CString getAsString() const override;
    // Any non-zero byte from a file reads as true.
    int load(std::FILE* f) override;
    CDataElement* duplicate() const override { return new CBoolDataElement(value); }

    bool value;
};

// Transferred as a length-prefixed string record.
class CStrDataElement : public CDataElement {
public:
    CStrDataElement() : CDataElement(nullptr, 0) {}
    explicit CStrDataElement(CString const& value) : CDataElement(nullptr, 0), value(value) {}
    bool setAsString(CString const& text) override;
    CString getAsString() const override { return value; }
    // 1 when a record was read, 0 when it was refused or incomplete.
    int load(std::FILE* f) override;
    int save(std::FILE* f) override;
    CDataElement* duplicate() const override { return new CStrDataElement(value); }

    CString value;
};

// A new element holding the type's default value; a plain empty element for
// TYPE_UNDEF and unknown types.
CDataElement* type2element(eDataType type);
// The type's name, "undef" for TYPE_UNDEF, "bad type" otherwise.
CString type2str(eDataType type);
// The type of that name (case-sensitive), else TYPE_UNDEF.
eDataType str2type(CString const& name);

// A typed list: node "Group" of the configuration tree and owner of its entries.
class CGroupNode : public Lists::CTreeNode, public CVector<CDataElement> {
public:
    // `count` default values of `type`.
    CGroupNode(CString const& name, CString const& operatorText, unsigned int count, eDataType type);
    CGroupNode(CString const& name, unsigned int count, eDataType type);
    // Solves the list text `content` (without braces): `out` receives the
    // code of the last error (the caller sets it to 0 first), `errors` the
    // messages; `tree` (may be null) holds the definitions lists refer to,
    // `budget` (may be null: no bound) what their copies may take.
    CGroupNode(CString const& name, CString const& operatorText, CString const& content, int& out,
               Lists::CStringList& errors, Lists::CPolyTree* tree, CExpansionBudget* budget = nullptr);
    CGroupNode(CString const& name, CString const& content, int& out, Lists::CStringList& errors,
               Lists::CPolyTree* tree, CExpansionBudget* budget = nullptr);
    ~CGroupNode() override = default;

    // Typed appends; throw a CException* when the list holds another type.
    void addInt(int value);
    void addFloat(float value);
    void addBool(bool value);
    void addString(CString const& value);
    // A new entry from its text; false (nothing appended) when it does not parse.
    bool addAsString(CString const& text);
    void addEmpty();
    // A new entry read from its raw value.
    void load(std::FILE* f);

    // Entry i, or the empty text / the default past the end.
    CString getString(unsigned int i) const;
    CString getAsString(unsigned int i) const { return getString(i); }
    bool setAsString(CString const& text, unsigned int i);
    // Floats convert toward zero (saturating at the int range), bools as 0 or 1;
    // the default for string entries.
    int getInt(unsigned int i, int defaultValue) const;
    float getFloat(unsigned int i, float defaultValue) const;
    bool getBool(unsigned int i, bool defaultValue) const;
    void save(unsigned int i, std::FILE* f);
    void loadUpdate(unsigned int i, std::FILE* f);

    // Active entries: string entries beginning with "__".
    bool isActive(unsigned int i) const;
    unsigned int activeCount() const;
    // Removes an active last entry and returns its text without the "__".
    CString popActive();
    // Maps the last entry onto an earlier equal one, removes the last entry
    // and returns that index (see the source for the matching rules).
    int indexSeekLast();

    CString list(CString const& indent) const override;

    void solve(CString const& content, int& out, Lists::CStringList& errors, Lists::CPolyTree* tree,
               CExpansionBudget* budget = nullptr);
    // What a reference to this list copies, in the budget's bytes: the
    // entries the last solve gave it.
    std::size_t solvedBytes() const { return solvedSize; }

    eDataType dataType = TYPE_UNDEF;
    bool open = false;
    CString operatorText;

private:
    void fill(unsigned int count);

    std::size_t solvedSize = 0;
    void removeLast() { erase(count() - 1); }
};
