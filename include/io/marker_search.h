// The first occurrences of a marker in a text at or after positions that
// never go back: the text is searched again only once a position passed the
// occurrence found, so that it is read once whatever the number of questions.
#pragma once

#include <cstddef>
#include <string_view>

class TMarkerSearch {
public:
    TMarkerSearch(std::string_view text, std::string_view marker) : text(text), marker(marker) {}

    std::size_t from(std::size_t position)
    {
        if (!searched || (next != std::string_view::npos && next < position)) {
            next = text.find(marker, position);
            searched = true;
        }
        return next;
    }

private:
    std::string_view text;
    std::string_view marker;
    std::size_t next = std::string_view::npos;
    bool searched = false;
};
