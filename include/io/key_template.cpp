/*
 * Turns a template's text into a node: the text is split into words, the first word picks the
 * kind, and the other words must fit that kind's pattern. A first word that names no kind is tried
 * as a data type, which gives a simple template. Braced lists go to a CGroupNode, which is handed
 * the same error code, messages, tree and budget. A malformed text is reported through `out` and
 * `errors`, so the node exists all the same, perhaps without its group, and list() depends on that
 * group.
 */
#include "include/general/link_anchor.h"
#include "include/io/key_template.h"

#include "include/general/exception.h"
#include "include/io/config_locations.h"

// The order must follow the enum from SKIP to MULTISELECTION, since getFieldID returns the index
// as the kind.
char const* const GLOBAL_FIELD_NAME[FIELD_KIND_COUNT] = {"skip", "simple", "multikey", "selection",
                                                         "multiselection"};
char const* const GLOBAL_FIELD_NAMESHORT[FIELD_KIND_COUNT] = {"skp", "", "mulkey", "field", "field"};

namespace {

bool isBraceGroup(CString const& word)
{
    // Characters count from 1, so the last one is at Length(). "{}" has length 2 and is refused,
    // which makes an empty list a format error.
    return word.Length() > 2 && word[1u] == '{' && word[word.Length()] == '}';
}

// "{a b}" has length 5, so three characters are taken from position 2: "a b".
CString braceContent(CString const& word) { return word.SubString(2, word.Length() - 2); }

}  // namespace

int getFieldID(CString const& name)
{
    for (unsigned i = 0; i < FIELD_KIND_COUNT; ++i)
        if (name == GLOBAL_FIELD_NAME[i])
            return int(i);
    return -1;
}

CDataNode::CDataNode(CString const& name, CString const& text, int& out, Lists::CStringList& errors,
                     Lists::CPolyTree* tree, CExpansionBudget* budget)
    : Lists::CTreeNode(name)
{
    type = "Template";
    solve(text, out, errors, tree, budget);
}

void CDataNode::solve(CString const& text, int& out, Lists::CStringList& errors, Lists::CPolyTree* tree,
                      CExpansionBudget* budget)
{
    Lists::CStringList words;
    words.config.separators = " \t";
    // A braced list must come out as one word, spaces included: the checks below expect exactly
    // four words for a multikey and three for a selection.
    words.config.openBrackets = "([{";
    words.config.closeBrackets = ")]}";
    words.config.quotes = "\"'";
    words.config.escapes = "\\";
    words.config.trimChars = " \t";
    {
        Lists::CStringList::State state(text.Length());
        words.split(state, text.c_str());
        words.finalize(state);
    }
    unsigned const wordCount = words.count();
    CString const first = words.get(0);

    auto const fail = [&](int code, CString const& detail) {
        // A later failure replaces the code, while the messages add up; success leaves `out`
        // untouched.
        out = code;
        errors.add("syntax-error in section '" + text + "': " + detail);
    };
    auto const undefinedType = [&](CString const& word) {
        fail(-5, "undefined data_type \"" + word + "\" in \"" + text + "\"!");
    };

    int const kind = getFieldID(first);
    fieldKind = kind < 0 ? SIMPLE : kind;
    switch (fieldKind) {
    case SIMPLE:
        dataType = str2type(first);
        if (dataType == TYPE_UNDEF)
            undefinedType(first);
        break;
    case MULTIKEY:
        if (wordCount == 4 && words.get(2) == "of" && isBraceGroup(words.get(1))) {
            // The type is checked before the list is built, so an unknown one leaves `group` null
            // and spends none of the budget.
            dataType = str2type(words.get(3));
            if (dataType == TYPE_UNDEF)
                undefinedType(words.get(3));
            else
                group = std::make_unique<CGroupNode>(CString(), braceContent(words.get(1)), out, errors, tree,
                                                     budget);
        } else {
            fail(-4, "multikey-format invalid (\"" + text +
                         "\").\nShould be >multifield {DEFINITION} of DATATYPE<!");
        }
        break;
    case SELECTION:
    case MULTISELECTION:
        if (wordCount == 3 && words.get(1) == "from" && isBraceGroup(words.get(2))) {
            group = std::make_unique<CGroupNode>(CString(), braceContent(words.get(2)), out, errors, tree, budget);
            // The text of a selection names no type; it is taken from the list, which therefore
            // has to be built first.
            dataType = group->dataType;
        } else {
            fail(-4, "format of multi-/single-selection invalid. Should be >multiselection from {DEFINITION}<!");
        }
        break;
    default:
        fail(-6, "internal error!");
        break;
    }
}

CString CDataNode::list(CString const& indent) const
{
    CString text = GLOBAL_FIELD_NAME[fieldKind];
    // Simple and skip templates return before the check for a list, as they have none.
    if (fieldKind == SIMPLE)
        return text + " [" + type2str(dataType) + "]";
    if (fieldKind == SKIP)
        return text;
    // Only a malformed template lacks its list: listing one is a misuse.
    if (!group)
        throw new CException(ConfigLocation::FILE_NAME, "list",
                             fieldKind == MULTIKEY ? ConfigLocation::LIST_MULTIKEY : ConfigLocation::LIST_SELECTION,
                             "bad state");
    if (fieldKind == MULTIKEY)
        return text + " (" + CString(group->count()) + ") [" + type2str(dataType) + "]\n " + indent +
               group->list(indent + " ");
    return text + " (" + CString(group->count()) + ") from \n " + indent + group->list(indent + " ");
}
