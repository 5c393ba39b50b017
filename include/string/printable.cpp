/*
 * Passes the text with its recorded length to Platform::printableBytes and copies the escaped
 * result into a CString.
 */
#include "include/general/link_anchor.h"
#include "include/string/printable.h"

#include <string>

#include "platform/printable_bytes.h"

CString printable(CString const& text)
{
    std::string const shown =
        Platform::printableBytes({text.c_str(), text.Length()}, Platform::LineBreaks::Escaped);
    return CString(shown.c_str());
}
