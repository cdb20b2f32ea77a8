// Feeds the replies the attention model reads to its decoders and rules: the inbox (threads nested
// in threads), the approvals listing, a thread's card listing as the question lookup reads it and
// as the thread's rich cards read it, and deadlines in every form the hub sends. A decoder may
// refuse a reply only with a DecodeError (or HubError::badResponse for an unreadable deadline);
// nothing may crash or throw anything else, and what the rules give must keep their promises.
//
// Input: one byte choosing the reader ('A' inbox, 'B' approvals, 'C' question listing, 'D' rich
// cards listing, 'E' deadlines), then the reply body (JSON).

#include "attention/InboxRules.h"
#include "attention/MacAttentionQuestion.h"
#include "hub/DisplayText.h"
#include "hub/HubDeadline.h"
#include "hub/HubError.h"
#include "hub/JsonReader.h"
#include "platform/TextHelpers.h"
#include "threads/MacApprovalRequest.h"
#include "threads/MacThreadRichCard.h"

#include <QByteArray>
#include <QSet>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QDateTime Now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "AttentionFuzz: %s\n", what);
        std::abort();
    }
}

bool isClean(const QString& text)
{
    return sanitizedDisplayText(text) == text;
}

qsizetype threadCount(const QList<InboxThread>& threads)
{
    qsizetype count = threads.size();
    for (const InboxThread& thread : threads)
        count += threadCount(thread.children);
    return count;
}

void inbox(const QJsonValue& json)
{
    const QList<InboxProject> projects = InboxProject::decodeList(json);
    const QList<InboxThread> flat = flattenInbox(projects);
    qsizetype expected = 0;
    for (const InboxProject& project : projects)
        expected += threadCount(project.threads);
    check(flat.size() == expected, "the flat inbox lost or added threads");
    for (const InboxThread& thread : flat) {
        check(!isAgentThreadID(thread.thread) || isAgentCreated(thread), "an agent thread id not taken as agent-made");
        const SessionCard card = cardOfInboxThread(thread);
        check(card.origin == thread.origin && card.thread == thread.thread, "a card of another thread");
        check(isClean(card.label) && graphemeCount(card.label) <= 256, "a card label that is not clean and cut");
        check(!card.label.isEmpty() || sanitizedDisplayText(thread.thread).isEmpty(), "an empty label with an id");
        if (const std::optional<QString> tail = disambiguator(thread, flat))
            check(isClean(*tail), "a disambiguator that is not clean");
    }
}

void approvals(const QJsonValue& json)
{
    const MacApprovalList list = MacApprovalList::decode(json);
    for (const MacApprovalRequest& request : list.requests)
        check(!list.desktopApprove || request.desktopApprove, "a request that did not take the listing's flag");
}

void checkAsk(const MacAttentionAsk& ask)
{
    check(!ask.question.isEmpty() && isClean(ask.question), "an ask without a clean question");
    check(ask.options.size() >= 2 && ask.options.size() <= 8, "an ask with too few or too many options");
    check(QSet<QString>(ask.options.cbegin(), ask.options.cend()).size() == ask.options.size(), "repeated options");
    for (const QString& option : ask.options)
        check(isClean(option), "an option that is not clean");
    check(ask.expiresAt > Now, "an ask past its deadline");
}

void questionListing(const QJsonValue& json)
{
    const MacAttentionQuestion question = MacAttentionQuestion::fromListing(CardListing::decode(json), Now);
    check(question.ask.has_value() == (question.kind == MacAttentionQuestion::Kind::ask), "an ask of the wrong kind");
    if (question.ask)
        checkAsk(*question.ask);
}

// The question lookup and the rich cards read the same reply under their own rules; where both
// read it and no card repeats, they find the same question.
void richCardsListing(const QJsonValue& json)
{
    const MacThreadRichCards rich = MacThreadRichCards::fromListing(json, Now);
    QSet<QString> ids;
    for (const MacThreadRichCard& card : rich.cards) {
        check(!ids.contains(card.id), "a card shown twice");
        ids.insert(card.id);
        check(!card.imageBlocks.isEmpty() || card.ask, "a card with nothing to show");
        check(isClean(card.text), "a card text that is not clean");
        for (const ThreadContentBlock& image : card.imageBlocks)
            check(image.asset && !image.asset->isEmpty(), "an image without its asset");
        if (card.ask)
            checkAsk(*card.ask);
    }
    check(!rich.ask || ids.contains(rich.ask->id), "a pending question of no card shown");
    try {
        const CardListing listing = CardListing::decode(json);
        const QList<CardListing::Message> messages = listing.pending + listing.cards;
        QSet<QString> listed;
        for (const CardListing::Message& message : messages)
            listed.insert(message.id);
        if (rich.ask)
            check(firstOpenAsk(messages, Now).has_value(), "a question the lookup does not see");
        if (listed.size() == messages.size())
            check(firstOpenAsk(messages, Now) == rich.ask, "the two readers disagree on the question");
    } catch (const DecodeError&) {
        // A card without text: only the rich cards read it.
    }
}

void deadlines(const QJsonValue& json)
{
    for (const QJsonValue& value : json.toArray()) {
        std::optional<HubDeadline> deadline;
        try {
            deadline = HubDeadline::decode(value);
        } catch (const HubError& error) {
            check(error.kind() == HubError::Kind::badResponse, "a deadline failing with another hub error");
        } catch (const DecodeError&) {
        }
        // Written back with a four-digit year, a date read from text reads the same again.
        const bool writable = deadline && deadline->date.date().year() >= 1000 && deadline->date.date().year() <= 9999;
        if (writable && value.isString())
            check(parseHubDate(hubDateText(deadline->date)) == deadline->date, "a date that does not read back");
    }
}

const std::function<void(const QJsonValue&)> readers[] = {inbox, approvals, questionListing, richCardsListing, deadlines};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto& read = readers[static_cast<uint8_t>(data[0] - 'A') % std::size(readers)];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        read(JsonReader::parse(body, "Fuzz"));
    } catch (const DecodeError&) {
    } catch (const HubError& error) {
        check(error.kind() == HubError::Kind::badResponse, "a reader failing with another hub error");
    }
    return 0;
}
