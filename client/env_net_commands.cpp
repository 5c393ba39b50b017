/*
 * Turns console commands into calls on the shared Net::node, whose online() state decides what
 * each may do: an open connection is closed before a new one starts, and without one nothing is
 * ended or sent.
 */
#include "include/general/link_anchor.h"
#include "client/env_net_commands.h"

#include "client/env_channels.h"
#include "client/env_console.h"
#include "client/env_network.h"
#include "include/io/parsers.h"

namespace HUD::Commands {

void connect(CString const& url)
{
    if (Net::node.online())
        disconnect();
    // Looked up after the disconnect, so an unusable port still leaves the old connection closed.
    Lists::CExtendedStringKey const* const port = parser.findVar("net.remote_port");
    unsigned int number = 0;
    if (port == nullptr || !parseToUnsigned(port->value, number))
        return;
    // A port of 70000 wraps to 4464. The message covers only an attempt that fails at once.
    if (!Net::connectTo(url.c_str(), static_cast<unsigned short>(number % 65536)))
        print("failed to connect to '" + url + "'");
}

void disconnect()
{
    if (!Net::node.online()) {
        print("already disconnected");
        return;
    }
    parser.set("net.connected", "false", CExtendedParser::PROTECTED | CExtendedParser::WRITE_PROTECTED);
    Net::endConnection();
    print("disconnected");
}

void authenticate(CString const& text, CString const& extra)
{
    if (extra.Length() != 0) {
        print("name and password go together as one word: net.authenticate \"name password\"");
        return;
    }
    if (!Net::node.online()) {
        print("not connected");
        return;
    }
    Net::node.write(Net::AUTHENTICATION, Net::MODE_RELIABLE_ORDERED, text.c_str(), text.Length() + 1);
}

}  // namespace HUD::Commands
