// Key templates: the template grammar and its listing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "include/general/exception.h"
#include "include/io/key_template.h"

namespace {

// Builds template nodes from text and checks what the grammar makes of each: kind, data type,
// entry count, result code, error texts and listing. Two helpers reduce the outcomes to plain
// strings, so that a table row can state them as literals, even for a listing that throws. The
// table test gives each node its own result code and error list. The second test hands one pair to
// all its nodes and adds a definitions tree that a template can refer to by name.
std::vector<std::string> messages(Lists::CStringList const& errors)
{
    std::vector<std::string> texts;
    for (unsigned i = 0; i < errors.count(); ++i)
        texts.emplace_back(errors.get(i).c_str());
    return texts;
}

// The node's listing, or where and why listing it threw:
// "threw <file>::<function> <line>: <message>".
std::string listing(CDataNode const& node)
{
    try {
        return node.list("").c_str();
    } catch (CException* thrown) {
        // The exception arrives as a pointer, so this handler has to delete it. The owner does so
        // on return, after the text has been built from its fields.
        std::unique_ptr<CException> const owned(thrown);
        return std::string("threw ") + owned->location.file + "::" + owned->location.function + " " +
               std::to_string(owned->location.line) + ": " + owned->message;
    }
}

}  // namespace

TEST(KeyTemplates, Grammar)
{
    struct Row {
        char const* text;
        int kind;
        eDataType type;
        int entries;  // -1: no list
        // Stays 0 on success. In the rows, -4 goes with wrong words around the braces, such as a
        // missing "of" or "from", and -5 with a type that cannot be determined.
        int code;
        std::vector<std::string> errors;
        char const* listed;
    };
    // A multikey or selection template left without its list cannot be listed.
    char const* const noMultikeyList = "threw include/io/config::list 961: bad state";
    // The number is the source line of the throw, so moving that line in the config source makes
    // these rows fail until the text follows.
    char const* const noSelectionList = "threw include/io/config::list 956: bad state";
    // A type must match as a whole word, so "integer" is not taken for "int", while words after
    // it, as in "float extra", are ignored. A bad entry does not discard the list: {1, x} reports
    // x but keeps the 1 and can still be listed.
    Row const rows[] = {
        {"int", 1, TYPE_INT, -1, 0, {}, "simple [int]"},
        {"float extra", 1, TYPE_FLOAT, -1, 0, {}, "simple [float]"},
        {"integer", 1, TYPE_UNDEF, -1, -5,
         {"syntax-error in section 'integer': undefined data_type \"integer\" in \"integer\"!"}, "simple [undef]"},
        {"simple", 1, TYPE_UNDEF, -1, -5,
         {"syntax-error in section 'simple': undefined data_type \"simple\" in \"simple\"!"}, "simple [undef]"},
        {"multikey {\"alpha\", \"beta\"} of float", 2, TYPE_FLOAT, 2, 0, {},
         "multikey (2) [float]\n (2) [string]\n  alpha\n  beta"},
        {"multikey {\"alpha\"} of real", 2, TYPE_UNDEF, -1, -5,
         {"syntax-error in section 'multikey {\"alpha\"} of real': undefined data_type \"real\" in "
          "\"multikey {\"alpha\"} of real\"!"},
         noMultikeyList},
        {"multikey {\"alpha\"} float", 2, TYPE_UNDEF, -1, -4,
         {"syntax-error in section 'multikey {\"alpha\"} float': multikey-format invalid (\"multikey {\"alpha\"} "
          "float\").\nShould be >multifield {DEFINITION} of DATATYPE<!"},
         noMultikeyList},
        {"selection from {\"a\", \"b\", \"c\"}", 3, TYPE_STRING, 3, 0, {},
         "selection (3) from \n (3) [string]\n  a\n  b\n  c"},
        {"multiselection from {1, 2}", 4, TYPE_INT, 2, 0, {}, "multiselection (2) from \n (2) [int]\n  1\n  2"},
        {"selection {1, 2}", 3, TYPE_UNDEF, -1, -4,
         {"syntax-error in section 'selection {1, 2}': format of multi-/single-selection invalid. Should be "
          ">multiselection from {DEFINITION}<!"},
         noSelectionList},
        {"multiselection {1, 2}", 4, TYPE_UNDEF, -1, -4,
         {"syntax-error in section 'multiselection {1, 2}': format of multi-/single-selection invalid. Should be "
          ">multiselection from {DEFINITION}<!"},
         noSelectionList},
        {"selection from {1, x}", 3, TYPE_INT, 1, -5,
         {"syntax-error in section '1, x': unable to determine type of 'x'"}, "selection (1) from \n (1) [int]\n  1"},
        {"skip", 0, TYPE_UNDEF, -1, -6, {"syntax-error in section 'skip': internal error!"}, "skip"},
    };
    for (Row const& row : rows) {
        // Fresh for each row, as a good row expects 0 and no texts whatever the row before it
        // left.
        int out = 0;
        Lists::CStringList errors;
        CDataNode node("value", row.text, out, errors, nullptr);
        EXPECT_EQ(node.type, "Template") << row.text;
        EXPECT_EQ(node.fieldKind, row.kind) << row.text;
        EXPECT_EQ(node.dataType, row.type) << row.text;
        EXPECT_EQ(node.group ? int(node.group->count()) : -1, row.entries) << row.text;
        EXPECT_EQ(out, row.code) << row.text;
        EXPECT_EQ(messages(errors), row.errors) << row.text;
        EXPECT_EQ(listing(node), row.listed) << row.text;
    }
    EXPECT_EQ(getFieldID("multikey"), 2);
    // Kind names are matched with their case.
    EXPECT_EQ(getFieldID("Multikey"), -1);
}

TEST(KeyTemplates, DefinitionsAndListing)
{
    Lists::CPolyTree tree(Lists::TREE_APPEND);
    Lists::CStringList errors;
    int out = 0;
    // The definition stands in the tree before the selection is built, so that (speeds) can be
    // resolved there: the selection gets three entries, with "warp" at index 2.
    tree.enrich("definitions")->add(new CGroupNode("speeds", "\"slow\", \"fast\", \"warp\"", out, errors, &tree));
    CDataNode const selection("value", "selection from {(speeds)}", out, errors, &tree);
    ASSERT_TRUE(selection.group);
    EXPECT_EQ(selection.group->count(), 3u);
    EXPECT_EQ(selection.group->getString(2), "warp");

    CDataNode const two("value", "selection from {\"a\", \"b\"}", out, errors, nullptr);
    EXPECT_EQ(two.list(""), "selection (2) from \n (2) [string]\n  a\n  b");
    CDataNode const keys("value", "multikey {\"x\"} of int", out, errors, nullptr);
    EXPECT_EQ(keys.list(""), "multikey (1) [int]\n (1) [string]\n  x");
    CDataNode const simple("value", "bool", out, errors, nullptr);
    EXPECT_EQ(simple.list(""), "simple [bool]");
    EXPECT_EQ(out, 0);
    EXPECT_EQ(errors.count(), 0u);
}
