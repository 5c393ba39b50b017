// The test server started bare, as the README's line starts it, is the one
// the client reaches with its default configuration.
#include <gtest/gtest.h>

#include "tests/client_net/client_net_fixture.h"
#include "tests/support/child_program.h"
#include "tests/tools/tool_programs.h"

namespace ToolsTest {
namespace {

using DefaultPort = ClientNetTest::ClientNet;

TEST_F(DefaultPort, IsTheClientsSoTheReadmesLineServesAClientWithItsDefaults)
{
    TestSupport::CChildProgram server(commandLine(SERVER, {"--seconds", "600", "--push", "3", "Hello from the test server"}),
                                      TestSupport::CChildProgram::Stderr::Gathered);
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.printsLine("listening on 127.0.0.1:6715 for 600 s")) << server.printed();
    type("net.connect 127.0.0.1");
    EXPECT_TRUE(framesUntil([&] { return printedLine("Connected to 127.0.0.1:6715"); }));
    EXPECT_TRUE(framesUntil([&] { return printedLine("\xA7" "FFE0A0FF" "Hello from the test server"); }));
    EXPECT_TRUE(server.printsLine("127.0.0.1:" + std::to_string(Net::node.port) + " connected")) << server.printed();
}

}  // namespace
}  // namespace ToolsTest
