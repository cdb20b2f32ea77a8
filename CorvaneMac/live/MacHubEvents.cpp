// MacHubModel: what each event and each status of the event stream does.
#include "live/MacHubModel.h"

#include "hub/JsonReader.h"

using namespace Qt::StringLiterals;

namespace {

template<typename Record>
std::optional<Record> decodedEvent(const QByteArray& data, const char* record)
{
    try {
        return JsonReader::decodeBody<Record>(data, record);
    } catch (const DecodeError&) {
        return std::nullopt;  // an event that does not decode is dropped without a word
    }
}

}  // namespace

void MacHubModel::handleEvent(QPointer<MacHubModel> model, const QString& type, const QByteArray& data,
                              qint64 connection)
{
    if (model && model->m_link.connectionID == connection)
        model->dispatchEvent(type, data);
}

void MacHubModel::handleStatus(QPointer<MacHubModel> model, const ConnStatus& status, qint64 connection,
                               HubClient client)
{
    if (model && model->m_link.connectionID == connection)
        model->dispatchStatus(status, client);
}

void MacHubModel::dispatchEvent(const QString& type, const QByteArray& data)
{
    if (type == "state"_L1) {
        if (const auto state = decodedEvent<HubState>(data, "HubState"))
            acceptState(*state, takeStateTicket());
    } else if (type == "voices"_L1) {
        invalidateVoiceCatalog();
    } else if (type == "approval"_L1) {
        m_events.missingCounts.remove(u"/v1/approvals"_s);
        raiseApprovalRevision();
        refreshPending();
    } else if (type == "secret_requests.changed"_L1) {
        refreshPending();
    } else if (type == "line"_L1) {
        if (const auto line = decodedEvent<Line>(data, "Line"))
            applyLine(*line);
    } else if (type == "snapshot_required"_L1) {
        refreshPending();
        requestSnapshotRefresh();
    }
}

void MacHubModel::dispatchStatus(const ConnStatus& status, const HubClient& client)
{
    m_link.streamLive = status.kind() == ConnStatus::Kind::live;
    switch (status.kind()) {
    case ConnStatus::Kind::live:
        refreshPending();
        startVoiceCatalogLoad();
        if (!m_link.reachable)
            startRefresh(false);
        break;
    case ConnStatus::Kind::unauthorized:
        m_link.streamRefused = true;
        rejectPairing(client.pairing());
        break;
    case ConnStatus::Kind::retrying:
    case ConnStatus::Kind::connecting:
    case ConnStatus::Kind::idle:
        break;
    }
}

void MacHubModel::raiseApprovalRevision()
{
    Q_EMIT approvalRevisionChanged(++m_events.approvalRevision);
}
