/*
 * Wraps two hub requests as operations that own their id and start nothing until they are run with
 * a client and a cancel token.
 */
#include "threads/AttentionCalls.h"

#include "hub/HubThreadActionCalls.h"
#include "threads/HubSideReads.h"

PairedOperation<void> answerApprovalCall(QString id, bool approve)
{
    // The id is passed on without being moved out, so the operation still holds it after a run.
    return [id = std::move(id), approve](HubClient client, CancelToken token) {
        return HubThreadActionCalls::answerApproval(std::move(client), id, approve, std::move(token));
    };
}

PairedOperation<QByteArray> cardCall(QString id)
{
    return [id = std::move(id)](HubClient client, CancelToken token) {
        return HubSideReads::card(std::move(client), id, std::move(token));
    };
}
