#include "include/general/link_anchor.h"
#include "include/io/net_items.h"

namespace Net {

CTransferItem::CTransferItem(std::unique_ptr<unsigned char[]> data, unsigned int size, TNetHandler handler,
                             CNetMemoryCap* memoryCap, bool pastLimit)
    : data(std::move(data)), size(size), handler(handler), memoryCap(memoryCap), pastLimit(pastLimit)
{
}

CTransferItem::~CTransferItem()
{
    if (handler)
        handler(connection, mode, data.get(), size);
    data.reset();
    if (memoryCap)
        memoryCap->give(size, pastLimit);
}

}  // namespace Net
