// Feeds hub replies to the record decoders. A decoder may refuse a reply only with a DecodeError
// (or HubError::badResponse for unreadable times and card details); it must never crash or throw
// anything else. Records that encode must decode back to themselves, the tolerant records must
// accept every JSON object, and cleaned names must come out clean and at most 256 characters.
//
// Every body is also read straight from its bytes: that must accept what Qt's parse accepts, read
// the same values and decode the state's records to the same results and errors.
//
// Input: one byte choosing the decoder, then the reply body (JSON).

#include "JsonTapeAgreement.h"

#include "hub/Catalog.h"
#include "hub/DisplayText.h"
#include "hub/HeldCardAnswer.h"
#include "hub/HubDeadline.h"
#include "hub/HubError.h"
#include "hub/HubState.h"
#include "hub/InboxThread.h"
#include "hub/JsonReader.h"
#include "hub/MacPairPhoneResponse.h"
#include "hub/MachineInfo.h"
#include "hub/StartedThread.h"
#include "hub/Suggestion.h"
#include "hub/ThreadReply.h"
#include "hub/ThreadsPage.h"
#include "hub/Z5Detail.h"
#include "hub/Z5Questions.h"
#include "platform/TextHelpers.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "HubRecordsFuzz: %s\n", what);
        std::abort();
    }
}

void checkAgreement(const QString& disagreement)
{
    if (!disagreement.isEmpty()) {
        std::fprintf(stderr, "HubRecordsFuzz: reading from the bytes disagrees with Qt: %s\n",
                     qPrintable(disagreement.left(2000)));
        std::abort();
    }
}

void checkDecodingFromBytes(const QByteArray& body)
{
    using namespace json_tape_agreement;
    checkAgreement(parseDisagreement(body));
    checkAgreement(decodeDisagreement<HubState>(body));
    checkAgreement(decodeDisagreement<Line>(body));
    checkAgreement(decodeDisagreement<Device>(body));
    checkAgreement(decodeDisagreement<MacSpeakingLease>(body));
}

void checkCleanName(const QString& text)
{
    check(sanitizedDisplayText(text) == text, "a cleaned text that is not clean");
    check(graphemeCount(text) <= 256, "a cut text over 256 characters");
}

template<class T>
void checkRoundTrip(const T& record)
{
    check(T::decode(record.encode()) == record, "a record that does not decode back to itself");
}

void hubState(const QJsonValue& json)
{
    const HubState state = HubState::decode(json);
    checkRoundTrip(state);
    for (const Device& device : state.devices) {
        checkCleanName(device.name);
        checkCleanName(device.baseName());
    }
}

void machines(const QJsonValue& json)
{
    for (const MachineInfo& machine : MachineInfo::decodeList(json)) {
        checkRoundTrip(machine);
        checkCleanName(machine.name);
    }
}

void catalog(const QJsonValue& json)
{
    const bool isObject = json.isObject();
    try {
        for (const CatalogAgent& agent : Catalog::decode(json).agents) {
            check(!agent.models.isEmpty(), "a catalog agent without models");
            checkCleanName(agent.name);
        }
    } catch (const DecodeError&) {
        check(!isObject, "a catalog object that failed to decode");
    }
}

void sessions(const QJsonValue& json)
{
    for (const SessionCard& card : SessionCard::decodeList(json)) {
        checkCleanName(card.label);
        card.ageLabel();
        card.agentOnMachineLabel();
    }
}

void threadReply(const QJsonValue& json)
{
    const bool isObject = json.isObject();
    try {
        for (const ThreadReply::Raw& message : ThreadReply::decode(json).messages) {
            for (const ThreadContentBlock& block : message.content)
                check(!block.id().isEmpty(), "a content block without identity");
        }
    } catch (const DecodeError&) {
        check(!isObject, "a thread reply object that failed to decode");
    }
}

void inbox(const QJsonValue& json)
{
    for (const InboxProject& project : InboxProject::decodeList(json)) {
        for (const InboxThread& thread : project.threads) {
            checkCleanName(thread.displayTitle());
            thread.cardsQuery(true);
            check(qHash(thread) == qHash(InboxThread(thread)), "equal threads that hash apart");
        }
    }
}

void heldCardAnswer(const QJsonValue& json)
{
    static const Pairing pairing(u"https://hub.example.ts.net"_s, u"token"_s);
    const QByteArray body = QJsonDocument(json.toObject()).toJson();
    const HeldCardAnswer answer = HeldCardAnswer::fromDetail(body, u"card_1"_s, 0, pairing);
    check(answer.id == u"card_1" && !answer.option.trimmed().isEmpty(), "an answer that broke its rules");
}

void deadlines(const QJsonValue& json)
{
    for (const QJsonValue& value : json.toArray()) {
        try {
            HubDeadline::decode(value);
        } catch (const HubError& error) {
            check(error.kind() == HubError::Kind::badResponse, "a deadline failing with another hub error");
        } catch (const DecodeError&) {
        }
    }
}

template<class T>
void decodeOnly(const QJsonValue& json)
{
    T::decode(json);
}

const std::function<void(const QJsonValue&)> decoders[] = {
    hubState, machines, catalog, sessions, threadReply, inbox, heldCardAnswer, deadlines,
    decodeOnly<Suggestion>, decodeOnly<ThreadsPage>, decodeOnly<Z5Detail>, decodeOnly<Z5Questions>,
    decodeOnly<StartedThread>, decodeOnly<Line>, decodeOnly<MacPairPhoneResponse>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto& decode = decoders[data[0] % std::size(decoders)];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    checkDecodingFromBytes(body);
    try {
        decode(JsonReader::parse(body, "Fuzz"));
    } catch (const DecodeError&) {
    } catch (const HubError& error) {
        check(error.kind() == HubError::Kind::badResponse, "a decoder failing with another hub error");
    }
    return 0;
}
