/*
 * Builds the shown messages from a reply and matches the user's pending sends against them. Each
 * raw message is cleaned, given an id, stripped of its sending tag if it is the user's, trimmed
 * and, when long, given a short form. Pending entries are settled by counting: an entry remembers
 * how many matching messages existed earlier, and it leaves once the history holds more. Text is
 * compared in whitespace-normalised form, so differing line breaks do not keep an entry pending.
 */
#include "threads/ThreadMessages.h"

#include "hub/DisplayText.h"
#include "platform/TextHelpers.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The long limits lie well above the short form's, so shortening always hides a real amount: a
// 29-line text loses at least five lines, and one of 1801 characters at least 201.
constexpr qsizetype LongTextCharacters = 1801;
constexpr qsizetype LongTextLines = 29;
constexpr qsizetype ShortFormLines = 24;
constexpr qsizetype ShortFormCharacters = 1600;

// Stable while the program runs, which is all a made-up id needs.
QString hashText(QStringView text)
{
    return QString::number(qHash(text, size_t(0)));
}

// Two identical messages in one reply share the base and end in "-1" and "-2". The number depends
// on the order of building, so the same reply has to be walked in the same order to give the same
// ids.
QString madeUpId(const ThreadReply::Raw& raw, QHash<QString, int>& occurrences)
{
    QStringList contentIds;
    contentIds.reserve(raw.content.size());
    for (const ThreadContentBlock& block : raw.content)
        contentIds.append(block.id());
    const QString base = raw.role + u'-' + hashText(raw.text) + u'-' + hashText(contentIds.join(u','));
    const int count = ++occurrences[base];
    return base + u'-' + QString::number(count);
}

// A user message tagged by how it was sent loses the tag: "[voice] ", then "[corvane] ".
std::optional<QString> takeViaPrefix(QString& text)
{
    std::optional<QString> via;
    if (text.startsWith(u"[voice] "_s)) {
        text.remove(0, 8);
        via = u"voice"_s;
    }
    // Tested after the first tag is gone, so "[voice] [corvane] hi" becomes "hi" and counts as
    // sent by Corvane. In the reverse order only the leading tag is removed.
    if (text.startsWith(u"[corvane] "_s)) {
        text.remove(0, 10);
        via = u"Corvane"_s;
    }
    return via;
}

bool hasMoreCharactersThan(const QString& text, qsizetype count)
{
    // A text never has more graphemes than UTF-16 units, so the size test spares short texts the
    // costlier walk over graphemes.
    return text.size() > count && graphemePrefix(text, count).size() < text.size();
}

}  // namespace

std::optional<QString> shortForm(const QString& text)
{
    const qsizetype lineCount = text.count(u'\n') + 1;
    if (lineCount < LongTextLines && !hasMoreCharactersThan(text, LongTextCharacters - 1))
        return std::nullopt;
    qsizetype end = text.size();
    if (lineCount > ShortFormLines) {
        end = -1;
        // More than 24 lines means at least 24 line feeds, so every search here succeeds. `end`
        // stops on the 24th feed, which is left out of the head.
        for (qsizetype line = 0; line < ShortFormLines; ++line)
            end = text.indexOf(u'\n', end + 1);
    }
    QString head = text.first(end);
    if (hasMoreCharactersThan(head, ShortFormCharacters)) {
        head = graphemePrefix(head, ShortFormCharacters);
        const qsizetype cut = std::max(head.lastIndexOf(u' '), head.lastIndexOf(u'\n'));
        // A head without any space or line break keeps the cut at 1600 characters.
        if (cut >= 0)
            head.truncate(cut);
    }
    return head + u'…';
}

std::optional<ThreadMessage> threadMessage(const ThreadReply::Raw& raw, QHash<QString, int>& occurrences)
{
    const QString lines = sanitizedDisplayLines(raw.text);
    // A message with attachments but no text is still built.
    if (raw.content.isEmpty() && trimmedWhiteSpaceAndNewlines(lines).isEmpty())
        return std::nullopt;
    ThreadMessage message;
    message.id = raw.id && !raw.id->isEmpty() ? *raw.id : madeUpId(raw, occurrences);
    message.fromUser = raw.role == u"user"_s;
    QString text = lines;
    // Only user messages are searched for a tag; an agent's text that begins with "[voice] " keeps
    // it.
    if (message.fromUser)
        message.via = takeViaPrefix(text);
    message.text = trimmedWhiteSpaceAndNewlines(text);
    // Measured after the tag and outer white space are gone, so neither counts towards the limits.
    message.shortText = shortForm(message.text);
    message.run = raw.run;
    message.date = raw.at ? raw.at->date() : std::nullopt;
    message.attachments = raw.content;
    return message;
}

QList<ThreadMessage> threadMessages(const QList<ThreadReply::Raw>& raws)
{
    QHash<QString, int> occurrences;
    QList<ThreadMessage> messages;
    messages.reserve(raws.size());
    for (const ThreadReply::Raw& raw : raws) {
        if (std::optional<ThreadMessage> message = threadMessage(raw, occurrences))
            messages.append(std::move(*message));
    }
    return messages;
}

QString normalizedMessageText(const QString& text)
{
    static const QRegularExpression separators(u"[ \n\t]+"_s);
    return text.split(separators, Qt::SkipEmptyParts).join(u' ');
}

int seenBeforeCount(const QList<ThreadMessage>& messages, const QString& text)
{
    const QString wanted = normalizedMessageText(text);
    return int(std::count_if(messages.cbegin(), messages.cend(), [&wanted](const ThreadMessage& message) {
        return message.fromUser && normalizedMessageText(message.text) == wanted;
    }));
}

int userAttachmentMessageCount(const QList<ThreadMessage>& messages)
{
    return int(std::count_if(messages.cbegin(), messages.cend(), [](const ThreadMessage& message) {
        return message.fromUser && !message.attachments.isEmpty();
    }));
}

// With no agent message the mark is "0-". Joining count and id also shows a change when the last
// message is replaced but the number stays the same.
QString assistantMark(const QList<ThreadMessage>& messages)
{
    qsizetype count = 0;
    QString lastId;
    for (const ThreadMessage& message : messages) {
        if (!message.fromUser) {
            ++count;
            lastId = message.id;
        }
    }
    return QString::number(count) + u'-' + lastId;
}

QList<PendingMessage> pendingNotYetShown(const QList<PendingMessage>& pending, const QList<ThreadMessage>& messages)
{
    // A photo is known by the attachments the history holds; its label ("2 images") or caption
    // says nothing about how many photo messages came before it.
    const int attachmentMessages = userAttachmentMessageCount(messages);
    QList<PendingMessage> kept;
    for (const PendingMessage& entry : pending) {
        const bool sent = std::holds_alternative<PendingMessage::Sent>(entry.state);
        // For an entry sent when one equal "ok" was in the history, seenBefore is 1: it stays
        // while the count is 1 and goes at 2.
        const int shown = entry.via == u"photo"_s ? attachmentMessages : seenBeforeCount(messages, entry.text);
        if (!sent || entry.seenBefore >= shown)
            kept.append(entry);
    }
    return kept;
}

QString normalisedSendText(const QString& text, bool keepLines)
{
    if (!keepLines)
        return trimmedWhiteSpaceAndNewlines(sanitizedDisplayText(text));
    // Copied because replace() edits in place. The pairs become single line feeds before the
    // cleaning sees them.
    QString lines = text;
    return trimmedWhiteSpaceAndNewlines(sanitizedDisplayLines(lines.replace(u"\r\n"_s, u"\n"_s)));
}
