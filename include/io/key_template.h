// Key templates: the shape of an editable key's value, as a VALUE line of a
// key-template section gives it between square brackets:
//   <type>                                  one value (kind simple)
//   multikey {<keys>} of <type>             one value per listed key
//   selection from {<choices>}              one choice
//   multiselection from {<choices>}         several choices
#pragma once

#include <memory>

#include "include/io/typed_values.h"

// Template kinds, indexed by CDataNode::fieldKind.
constexpr unsigned FIELD_KIND_COUNT = 5;
extern char const* const GLOBAL_FIELD_NAME[FIELD_KIND_COUNT];
extern char const* const GLOBAL_FIELD_NAMESHORT[FIELD_KIND_COUNT];

// The kind of that name (case-sensitive), else -1.
int getFieldID(CString const& name);

// A "Template" node of the configuration tree.
class CDataNode : public Lists::CTreeNode {
public:
    enum : int { SKIP = 0, SIMPLE = 1, MULTIKEY = 2, SELECTION = 3, MULTISELECTION = 4 };

    // Solves the template text (without its brackets); `out` receives the
    // error code (the caller sets it to 0 first), `errors` the messages,
    // `tree` holds the definitions its lists may refer to, `budget` (may be
    // null: no bound) what their copies may take.
    CDataNode(CString const& name, CString const& text, int& out, Lists::CStringList& errors,
              Lists::CPolyTree* tree, CExpansionBudget* budget = nullptr);

    void solve(CString const& text, int& out, Lists::CStringList& errors, Lists::CPolyTree* tree,
               CExpansionBudget* budget = nullptr);
    // Throws a CException ("bad state") for a multikey or selection template
    // without its list, which only a malformed text leaves.
    CString list(CString const& indent) const override;

    std::unique_ptr<CGroupNode> group;  // the keys or choices; null for simple templates
    eDataType dataType = TYPE_UNDEF;
    int fieldKind = SIMPLE;
};
