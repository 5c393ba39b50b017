/*
 * Collects display modes into ordered lists without duplicates. VynResolutionList files each mode
 * by width, then height, and merges modes of equal size into one entry, whose linked list holds
 * the refresh rates from highest to lowest; closestPossibleRate depends on that order.
 * VynFrequencyList stands apart: a fixed array of rates in ascending order, searched by halving.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_screen.h"

#include <algorithm>

#include "include/general/exception.h"
#include "include/vyn/vyn_locations.h"

VynScreenResolution::VynScreenResolution(DEVMODE const& mode)
    : width(static_cast<unsigned int>(mode.dmPelsWidth)), height(static_cast<unsigned int>(mode.dmPelsHeight))
{
}

VynScreenResolution::~VynScreenResolution()
{
    // Unlinks iteratively: a long list must not recurse once per node.
    while (rates)
        rates = std::move(rates->next);
}

void VynScreenResolution::insertFrequency(short rate)
{
    // The slot is the link itself, not a node, so inserting at the head, in the middle or at the
    // end takes the same steps. Adding 60 to 75, 50 stops at the link that owns 50.
    std::unique_ptr<Node>* slot = &rates;
    while (*slot && (*slot)->rate > rate)
        slot = &(*slot)->next;
    if (*slot && (*slot)->rate == rate)
        return;
    auto node = std::make_unique<Node>();
    node->rate = rate;
    // The new node must take over the tail before the slot is overwritten, or the rest of the list
    // would be destroyed.
    node->next = std::move(*slot);
    *slot = std::move(node);
    ++count;
}

bool VynScreenResolution::supported(short rate) const
{
    for (Node const* node = rates.get(); node; node = node->next.get())
        if (node->rate == rate)
            return true;
    return false;
}

bool VynScreenResolution::operator<(VynScreenResolution const& other) const
{
    // Height decides only between equal widths: 1024 x 768 sorts before 1280 x 720.
    return width != other.width ? width < other.width : height < other.height;
}

bool VynScreenResolution::operator>(VynScreenResolution const& other) const
{
    return other < *this;
}

bool VynScreenResolution::operator<(DEVMODE const& mode) const
{
    return width != mode.dmPelsWidth ? width < mode.dmPelsWidth : height < mode.dmPelsHeight;
}

bool VynScreenResolution::operator>(DEVMODE const& mode) const
{
    return width != mode.dmPelsWidth ? width > mode.dmPelsWidth : height > mode.dmPelsHeight;
}

short VynScreenResolution::closestPossibleRate(short rate) const
{
    if (!rates)
        return 0;
    short const highest = rates->rate;
    // A rate of 0 asks for the highest one, and a request above the highest is lowered to it.
    if (rate == 0 || highest < rate)
        return highest;
    short best = highest;
    // Walks down while the rate still meets the request, so the result rounds up: from 144, 75, 60
    // a request for 70 gives 75, and one for 50 gives 60.
    for (Node const* node = rates.get(); node && node->rate >= rate; node = node->next.get())
        best = node->rate;
    return best;
}

VynDisplayMode VynScreenResolution::createDisplayMode(short rate) const
{
    return {width, height, closestPossibleRate(rate)};
}

void VynResolutionList::insert(DEVMODE const& mode)
{
    unsigned int low = 0;
    unsigned int high = count();
    while (low < high) {
        unsigned int const middle = (low + high) / 2;
        VynScreenResolution const& entry = *get(middle);
        if (entry > mode)
            high = middle;
        else if (entry < mode)
            low = middle + 1;
        else {
            get(middle)->insertFrequency(static_cast<short>(mode.dmDisplayFrequency));
            return;
        }
    }
    // Here low is the index of the first larger entry, or count() if there is none, so inserting
    // there keeps the order the search relies on.
    auto resolution = std::make_unique<VynScreenResolution>(mode);
    resolution->insertFrequency(static_cast<short>(mode.dmDisplayFrequency));
    CVector<VynScreenResolution>::insert(low, resolution.release());
}

CString VynResolutionList::list() const
{
    CString text;
    for (unsigned int i = 0; i < count(); ++i) {
        VynScreenResolution const& entry = *get(i);
        text += CString(entry.width) + "*" + CString(entry.height) + " (";
        for (VynScreenResolution::Node const* node = entry.rates.get(); node; node = node->next.get()) {
            text += CString(static_cast<int>(node->rate));
            if (node->next)
                text += ", ";
        }
        text += ")\n";
    }
    return text;
}

void VynFrequencyList::insert(short rate)
{
    if (used >= CAPACITY)
        throw new CException(VynLocation::SCREEN_FILE, "insert", VynLocation::FREQUENCY_INSERT,
                             "frequency-list-capacity exceeded");
    short* const end = rates + used;
    short* const place = std::lower_bound(rates, end, rate);
    if (place != end && *place == rate)
        return;
    // Copies from the back because the ranges overlap. The capacity check above guarantees the
    // free slot that this shift fills.
    std::copy_backward(place, end, end + 1);
    *place = rate;
    ++used;
}

int VynFrequencyList::find(short rate) const
{
    short const* const end = rates + used;
    short const* const place = std::lower_bound(rates, end, rate);
    // lower_bound yields the first rate not below the one sought, so equality must still be
    // tested. A later insert of a smaller rate shifts the index returned.
    return place != end && *place == rate ? static_cast<int>(place - rates) : -1;
}

short VynFrequencyList::get(unsigned int index) const
{
    // The index is unsigned, so a -1 from find becomes a huge value and throws here.
    if (index >= used)
        throw new CException(VynLocation::SCREEN_FILE, "get", VynLocation::FREQUENCY_GET, "illegal index-lookup");
    return rates[index];
}

CString VynFrequencyList::list() const
{
    CString text;
    for (unsigned int i = 0; i < used; ++i) {
        if (i > 0)
            text += "\n";
        text += CString(static_cast<int>(rates[i])) + " hz";
    }
    return text;
}

CString mode2str(DEVMODE const& mode)
{
    CString text;
    // Only members flagged in dmFields are printed; with none of the three flagged the text is
    // empty.
    if (mode.dmFields & DM_PELSWIDTH)
        text += CString("width=") + CString(mode.dmPelsWidth) + "\n";
    if (mode.dmFields & DM_PELSHEIGHT)
        text += CString("height=") + CString(mode.dmPelsHeight) + "\n";
    if (mode.dmFields & DM_DISPLAYFREQUENCY)
        text += CString("frequency=") + CString(mode.dmDisplayFrequency) + "\n";
    return text;
}
