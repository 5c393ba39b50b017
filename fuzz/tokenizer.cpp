// The tokenizer on arbitrary bytes with arbitrary settings. The input is cut
// at 0 bytes into fields: the first field's first byte holds the flags
// (bit 0 groupTokens, bit 1 quoteTokens, bit 2 tabIsBlank), the next seven
// are separators, open brackets, close brackets, operators, quotes, escapes
// and trim characters; every further field is one piece of the text, fed to
// split with the same state. A second run without separators, operators and
// trim characters must give back every character of the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "include/general/exception.h"
#include "include/list/stringlist.h"

namespace {

using Lists::CStringList;

void check(bool condition)
{
    if (!condition)
        abort();
}

std::string run(CStringList& list, std::vector<std::string> const& pieces)
{
    CStringList::State state(pieces.empty() ? 0 : static_cast<unsigned int>(pieces[0].size()));
    for (auto const& piece : pieces) {
        list.split(state, piece.c_str());
        check(state.length < state.size);
    }
    list.finalize(state);
    check(state.length == 0);
    std::string joined;
    for (unsigned int i = 0; i < list.count(); ++i)
        joined += list.get(i).c_str();
    return joined;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            fields.emplace_back();
        else
            fields.back() += static_cast<char>(data[i]);
    }
    fields.resize(std::max<size_t>(fields.size(), 8));
    unsigned char const flags = fields[0].empty() ? 0 : static_cast<unsigned char>(fields[0][0]);
    std::vector<std::string> const pieces(fields.begin() + 8, fields.end());

    CStringList list;
    auto& c = list.config;
    c.groupTokens = flags & 1;
    c.quoteTokens = (flags >> 1) & 1;
    c.tabIsBlank = (flags >> 2) & 1;
    c.separators = fields[1].c_str();
    c.openBrackets = fields[2].c_str();
    c.closeBrackets = fields[3].c_str();
    c.operators = fields[4].c_str();
    c.quotes = fields[5].c_str();
    c.escapes = fields[6].c_str();
    c.trimChars = fields[7].c_str();

    try {
        run(list, pieces);
        unsigned int total = 0;
        for (unsigned int i = 0; i < list.count(); ++i) {
            CString const& entry = list.get(i);
            unsigned int const size = list.checkQuotation(entry);
            CString const plain = list.dequote(i);
            check(list.unquoted == (size == 0));
            check(size == 0 ? plain == entry : plain.Length() + 1 == size);
            total += entry.Length();
        }
        CString const fused = list.fuse(0, list.count(), ", ", 2);
        check(fused.Length() == (list.count() == 0 ? 0 : total + 2 * (list.count() - 1)));

        CStringList keeping;
        keeping.config = c;
        keeping.config.separators = "";
        keeping.config.operators = "";
        keeping.config.trimChars = "";
        std::string text;
        for (auto const& piece : pieces)
            text += piece;
        if (c.tabIsBlank)
            for (char& ch : text)
                if (ch == '\t')
                    ch = ' ';
        check(run(keeping, pieces) == text);
    } catch (CException* e) {
        delete e;
        abort();
    }
    return 0;
}
