/*
 * Rewrites a spoken caption piece by running a fixed sequence of regular-expression rules over it,
 * then deciding how its start and end are shown. format is the whole path: normalize collapses
 * white space, replaces spelled-out terms, writes key chords and repairs punctuation, and only the
 * cleaned text is tested for a closing mark. The unterminated flag of one result is the continuing
 * argument for the next piece, so an utterance has to be formatted in order. The rule tables are
 * local constants built at first use; nothing else is kept between calls.
 */
#include "speaker/MacCaptionFormatter.h"

#include "platform/TextHelpers.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <functional>

using namespace Qt::StringLiterals;

namespace MacCaptionFormatter {

namespace {

// Every pattern matches Unicode white space, digits and word boundaries as Unicode defines them.
QRegularExpression compiled(const QString& pattern, bool caseInsensitive)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression expression(pattern, options);
    // The patterns are fixed: one that does not compile is a fault of this file.
    if (!expression.isValid())
        qFatal("MacCaptionFormatter: %s", qPrintable(expression.errorString()));
    expression.optimize();
    return expression;
}

// A pattern and its replacement template (\1 stands for the first group).
struct Rule {
    QRegularExpression regex;
    QString replacement;

    // Changes text in place and returns the same string, so the call can be nested in the trimming
    // that follows it.
    QString& applyTo(QString& text) const { return text.replace(regex, replacement); }
};

Rule rule(const QString& pattern, const QString& replacement, bool caseInsensitive = false)
{
    return {compiled(pattern, caseInsensitive), replacement};
}

// Spelled-out technical terms, in order; case is ignored.
const std::array<Rule, 12>& termRules()
{
    // Order matters where one term begins another: with the plain WSL rule first, «W S L two»
    // would become «WSL two» and the WSL2 rule would no longer match. A term written in lower case
    // also needs an entry in commandWords, or a leading «pytest» would be capitalised.
    static const std::array<Rule, 12> rules{
        rule(uR"(\bW\s+S\s+L\s+(?:two|2)\b)"_s, u"WSL2"_s, true),
        rule(uR"(\bW\s+S\s+L\b)"_s, u"WSL"_s, true),
        rule(uR"(\bP\s+C\s+M\s+(?:sixteen|16)\b)"_s, u"PCM16"_s, true),
        rule(uR"(\bpie\s+test\b)"_s, u"pytest"_s, true),
        rule(uR"(\bjason\s+L\b)"_s, u"JSONL"_s, true),
        rule(uR"(\bsoo\s+doo\b)"_s, u"sudo"_s, true),
        rule(uR"(\btee\s+mux\b)"_s, u"tmux"_s, true),
        rule(uR"(\bF\s+control\b)"_s, u"fcntl"_s, true),
        rule(uR"(\bV\s+env\b)"_s, u"venv"_s, true),
        rule(uR"(\bN\s+P\s+M\b)"_s, u"npm"_s, true),
        rule(uR"(\bC\s+W\s+D\b)"_s, u"cwd"_s, true),
        rule(uR"(\bP\s+H\s+I\b)"_s, u"PHI"_s, true),
    };
    return rules;
}

// The look-arounds keep marks that belong to a token: «end,.» becomes «end.» but «,.5» stays, and
// «wait..» becomes «wait.» while «1..» is left alone.
struct Punctuation {
    Rule spaces = rule(uR"(\s+)"_s, u" "_s);
    Rule ellipsis = rule(uR"(\.{3,})"_s, u"…"_s);
    Rule spaceBeforeMark = rule(uR"(\s+([,.;:!?]))"_s, uR"(\1)"_s);
    // The clean-up pass, in order.
    std::array<Rule, 9> cleanUp{
        rule(uR"(,\s*,+)"_s, u","_s),
        rule(uR"(;\s*,+)"_s, u";"_s),
        rule(uR"(,\s*;+)"_s, u";"_s),
        rule(uR"(;\s*;+)"_s, u";"_s),
        rule(uR"(:\s*\.\s+(?=\S))"_s, u": "_s),
        rule(uR"(:\s*\.$)"_s, u"."_s),
        rule(uR"([,;]\s*\.(?=\s|$))"_s, u"."_s),
        rule(uR"((?<![\d.])\.\.(?!\.)(?=\s|$|[)\]"'”’]))"_s, u"."_s),
        rule(uR"(\s+([,.;:!?]))"_s, uR"(\1)"_s),
    };
};

const Punctuation& punctuation()
{
    static const Punctuation rules;
    return rules;
}

const QRegularExpression& chordStart()
{
    // Accepts any run of letters and digits as the key and leaves the decision to keyName:
    // «control plus sign» matches here but stays as spoken.
    static const QRegularExpression regex = compiled(uR"(\bcontrol\s+plus\s+([A-Za-z0-9]+)\b)"_s, true);
    return regex;
}

const QRegularExpression& chordExtension()
{
    // Works on what the first pattern has already written, and only after a modifier: «Ctrl+Shift
    // plus p» matches, «Ctrl+C plus d» does not. A modifier added here must also be in keyNames,
    // or it is never written after «Ctrl+».
    static const QRegularExpression regex =
        compiled(uR"((Ctrl\+(?:Option|Shift|Alt|Command|Cmd))\s+plus\s+([A-Za-z0-9]+)\b)"_s, true);
    return regex;
}

const QHash<QString, QString>& keyNames()
{
    // Looked up by the lower-cased token, so every key of this table must be in lower case.
    static const QHash<QString, QString> names{
        {u"space"_s, u"Space"_s},         {u"option"_s, u"Option"_s}, {u"shift"_s, u"Shift"_s},
        {u"alt"_s, u"Alt"_s},             {u"command"_s, u"Command"_s}, {u"cmd"_s, u"Cmd"_s},
        {u"tab"_s, u"Tab"_s},             {u"enter"_s, u"Enter"_s},   {u"return"_s, u"Return"_s},
        {u"escape"_s, u"Escape"_s},       {u"esc"_s, u"Esc"_s},       {u"backspace"_s, u"Backspace"_s},
        {u"delete"_s, u"Delete"_s},       {u"up"_s, u"Up"_s},         {u"down"_s, u"Down"_s},
        {u"left"_s, u"Left"_s},           {u"right"_s, u"Right"_s},   {u"home"_s, u"Home"_s},
        {u"end"_s, u"End"_s},
    };
    return names;
}

const QSet<QString>& commandWords()
{
    static const QSet<QString> words{
        u"pytest"_s, u"npm"_s,  u"cwd"_s,   u"sudo"_s, u"tmux"_s,       u"fcntl"_s, u"venv"_s,     u"z5watch"_s,
        u"git"_s,    u"gh"_s,   u"curl"_s,  u"ssh"_s,  u"scp"_s,        u"zsh"_s,   u"bash"_s,     u"pip"_s,
        u"uv"_s,     u"pnpm"_s, u"yarn"_s,  u"npx"_s,  u"bun"_s,        u"deno"_s,  u"node"_s,     u"xcodebuild"_s,
        u"xcrun"_s,  u"codesign"_s, u"ditto"_s, u"plutil"_s, u"lipo"_s,
    };
    return words;
}

constexpr QStringView ClosingCharacters = u"\"'\u201D\u2019)]}\u300D\u300F\u300B\uFF09";
// The colon and the ellipsis count as endings, so a piece closing with either is reported as
// terminated.
constexpr QStringView SentenceEndings = u".!?:\u2026\u3002\uFF01\uFF1F\uFF1A";
// The apostrophe ends a word too: of «don't» only «don» is examined.
constexpr QStringView WordEnds = u",.;:!?()[]{}\"'\u201D\u2019\u2026";
constexpr QStringView TechnicalMarks = u"_/.@+";
constexpr QStringView Ellipsis = u"\u2026";
constexpr int CleanUpPasses = 3;

// Every match for which written gives a text replaced by it, the last first so that earlier
// offsets stay put.
QString replacingMatches(const QString& text, const QRegularExpression& regex,
                         const std::function<std::optional<QString>(const QRegularExpressionMatch&)>& written)
{
    QList<QRegularExpressionMatch> matches;
    for (QRegularExpressionMatchIterator found = regex.globalMatch(text); found.hasNext();)
        matches.append(found.next());
    QString result = text;
    for (auto match = matches.crbegin(); match != matches.crend(); ++match) {
        if (const std::optional<QString> replacement = written(*match))
            result.replace(match->capturedStart(), match->capturedLength(), *replacement);
    }
    return result;
}

bool isDecimal(QStringView digits)
{
    // ASCII digits only, and at least one: all_of alone would accept an empty run.
    return !digits.isEmpty()
        && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool startsLowerCase(const QString& text)
{
    // Goes by the first code point, so a piece that opens with a digit, a quote or a bracket is
    // neither capitalised nor given a leading ellipsis.
    return !text.isEmpty() && QChar::category(*CodePoints(text).begin()) == QChar::Letter_Lowercase;
}

bool endsWord(char32_t c)
{
    // The mark tables hold single UTF-16 units; without the range test a code point above U+FFFF
    // would be cut down to a unit that might match by accident.
    return isWhiteSpace(c) || (c < 0x10000 && WordEnds.contains(QChar(char16_t(c))));
}

bool looksTechnical(char32_t c)
{
    return hasNumericType(c) || (c < 0x10000 && TechnicalMarks.contains(QChar(char16_t(c))));
}

}  // namespace

std::optional<QString> keyName(const QString& token)
{
    if (token.size() == 1 && token.front().unicode() < 0x80) {
        const QChar c = token.front();
        if (c.isLetter())
            return QString(c.toUpper());
        if (c.isDigit())
            return token;
    }
    const QString lower = token.toLower();
    if (const auto named = keyNames().constFind(lower); named != keyNames().cend())
        return *named;
    // Parsing drops leading zeros, so «f01» gives F1, while «f0» and «f13» are no keys. A number
    // too long for the type clears ok and is refused as well.
    if (lower.startsWith(u'f') && isDecimal(QStringView(lower).mid(1))) {
        bool ok = false;
        const qulonglong number = QStringView(lower).mid(1).toULongLong(&ok);
        if (ok && number >= 1 && number <= 12)
            return u"F"_s + QString::number(number);
    }
    return std::nullopt;
}

QString keyChords(const QString& text)
{
    // The second pass reads the result of the first: «control plus shift plus p» becomes
    // «Ctrl+Shift plus p», then «Ctrl+Shift+P».
    const QString started =
        replacingMatches(text, chordStart(), [](const QRegularExpressionMatch& match) -> std::optional<QString> {
            const std::optional<QString> key = keyName(match.captured(1));
            return key ? std::optional(u"Ctrl+"_s + *key) : std::nullopt;
        });
    return replacingMatches(started, chordExtension(), [](const QRegularExpressionMatch& match) -> std::optional<QString> {
        const std::optional<QString> key = keyName(match.captured(2));
        return key ? std::optional(match.captured(1) + u'+' + *key) : std::nullopt;
    });
}

QString normalize(const QString& text)
{
    const Punctuation& marks = punctuation();
    QString s = text;
    s = trimmedWhiteSpaceAndNewlines(marks.spaces.applyTo(s));
    if (s.isEmpty())
        return s;
    for (const Rule& term : termRules())
        term.applyTo(s);
    s = keyChords(s);
    // Three or more dots become one character before the clean-up, whose double-dot rule would
    // otherwise have to tell them from a pair.
    marks.ellipsis.applyTo(s);
    marks.spaceBeforeMark.applyTo(s);
    for (int pass = 0; pass < CleanUpPasses; ++pass) {
        // One rule can produce what an earlier one looks for: «a:.. b» becomes «a:. b» in the
        // first pass, and only the second pass finds the colon followed by a dot and gives «a: b».
        // A pass that changes nothing ends the loop early.
        const QString before = s;
        for (const Rule& clean : marks.cleanUp)
            clean.applyTo(s);
        if (s == before)
            break;
    }
    return trimmedWhiteSpaceAndNewlines(marks.spaces.applyTo(s));
}

bool endsSentence(const QString& text)
{
    const QString trimmed = trimmedWhiteSpaceAndNewlines(text);
    QStringView s(trimmed);
    // Looks through the whole run of closers, so «(stop.)» ends a sentence; text made only of
    // closers does not.
    while (!s.isEmpty() && ClosingCharacters.contains(s.back()))
        s.chop(1);
    return !s.isEmpty() && SentenceEndings.contains(s.back());
}

QString capitalizingFirstWord(const QString& text)
{
    if (!startsLowerCase(text))
        return text;
    // The first letter is taken as a whole grapheme, so combining marks stay with it when it is
    // upper-cased.
    const QString first = graphemePrefix(text, 1);
    const qsizetype firstLength = first.size();
    QString word;
    bool technical = false;
    bool innerCapital = false;
    const CodePoints codePoints(text);
    for (auto at = codePoints.begin(); at != codePoints.end(); ++at) {
        const char32_t c = *at;
        if (endsWord(c))
            break;
        technical = technical || looksTechnical(c);
        innerCapital = innerCapital || (at.offset() >= firstLength && QChar::category(c) == QChar::Letter_Uppercase);
        word.append(QStringView(text).mid(at.offset(), at.width()));
    }
    // «mp3 files», «src/main», «fooBar» and «git status» stay as they are; «hello there» becomes
    // «Hello there».
    if (technical || innerCapital || commandWords().contains(word))
        return text;
    return first.toUpper() + text.mid(firstLength);
}

Formatted format(const QString& text, bool continuing)
{
    QString s = normalize(text);
    if (s.isEmpty())
        return {};
    // Decided before any ellipsis is added, because an added one would itself count as a sentence
    // ending.
    const bool ended = endsSentence(s);
    if (continuing) {
        // A continued piece is never capitalised: «and then» becomes «…and then».
        if (startsLowerCase(s))
            s.prepend(Ellipsis);
    } else {
        s = capitalizingFirstWord(s);
    }
    if (ended)
        return {s, false};
    // A trailing comma or semicolon would clash with the ellipsis: «so we went,» ends as «So we
    // went…».
    while (!s.isEmpty() && (s.back() == u',' || s.back() == u';' || isWhiteSpace(s.back().unicode())))
        s.chop(1);
    // With the comma gone the text may close with a mark of its own, as «really?,» does; it then
    // gets no ellipsis but is still reported as unterminated. A piece made only of commas comes
    // out empty.
    if (!s.isEmpty() && !endsSentence(s))
        s.append(Ellipsis);
    return {s, true};
}

}  // namespace MacCaptionFormatter
