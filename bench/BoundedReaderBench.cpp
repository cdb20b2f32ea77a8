#include "hub/HubClient.h"
#include "support/TestHub.h"

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 ReplyLimit = 524'288;

// The network manager and the test hub need an application and its event loop.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "BoundedReaderBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// A JSON reply of exactly the control calls' limit.
QByteArray limitSizedJson()
{
    return "[\"" + QByteArray(ReplyLimit - 4, 'x') + "\"]";
}

// Reads a 512 KiB reply over loopback, the largest a control call or state read accepts.
void BM_BoundedRead512KiB(benchmark::State& state)
{
    ensureApplication();
    TestHub hub;
    hub.on("GET", u"/v1/state"_s).reply(HubReply::status(200).body(limitSizedJson(), "application/json"));
    const HubClient client(Pairing(hub.baseUrl().toString(), u"bench-token"_s));
    for (auto _ : state) {
        const BoundedReply read =
            QCoro::waitFor(client.fetchBounded(client.makeRequest("GET", u"/v1/state"_s), ReplyLimit, false));
        if (read.body.size() != ReplyLimit)
            state.SkipWithError("the reply was not read whole");
    }
    state.SetBytesProcessed(state.iterations() * ReplyLimit);
}
BENCHMARK(BM_BoundedRead512KiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
