#include "platform/LoopbackListeners.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr char Header[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

}  // namespace

TEST(LoopbackListeners, readsTheListenersAConnectionTo127001Reaches)
{
    struct Case {
        const char* name;
        const char* line;
        bool counts;
    };
    // Port 0x9832 is 38962. Addresses are printed word by word in host order (little-endian here).
    const Case cases[] = {
        {"loopback", "   0: 0100007F:9832 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 4242 1",
         true},
        {"anyAddress", "   0: 00000000:9832 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 4242 1",
         true},
        {"otherAddress", "   0: 0201A8C0:9832 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 4242 1",
         false},
        {"notListening", "   0: 0100007F:9832 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000 0 4242 1",
         false},
        {"otherPort", "   0: 0100007F:9833 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 4242 1",
         false},
        {"anyAddress6",
         "   0: 00000000000000000000000000000000:9832 00000000000000000000000000000000:0000 0A "
         "00000000:00000000 00:00000000 00000000  1000 0 4242 1",
         true},
        {"mappedLoopback6",
         "   0: 0000000000000000FFFF00000100007F:9832 00000000000000000000000000000000:0000 0A "
         "00000000:00000000 00:00000000 00000000  1000 0 4242 1",
         true},
        {"loopback6",
         "   0: 00000000000000000000000001000000:9832 00000000000000000000000000000000:0000 0A "
         "00000000:00000000 00:00000000 00000000  1000 0 4242 1",
         false},
        {"garbled", "   0: 0100007F 00000000:0000 0A", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSet<quint64> inodes =
            LoopbackListeners::listening(QByteArray(QByteArray(Header) + c.line + '\n'), 38962);
        EXPECT_EQ(inodes, c.counts ? QSet<quint64>{4242} : QSet<quint64>{});
    }
}

TEST(LoopbackListeners, aPortIsOwnedOnlyByTheProcessHoldingEveryListenerOnIt)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    EXPECT_TRUE(LoopbackListeners::ownedBy(::getpid(), port));
    EXPECT_FALSE(LoopbackListeners::ownedBy(::getppid(), port)) << "another process does not own it";
    server.close();
    EXPECT_FALSE(LoopbackListeners::ownedBy(::getpid(), port)) << "nobody listens";
}
