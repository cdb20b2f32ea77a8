#include "live/detail/SpeakerUnitFile.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace SpeakerUnitFile {

namespace {

// The manager's own idea of blanks around a line, a key and a value.
QString stripped(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [&text](qsizetype at) { return text[at] == u' ' || text[at] == u'\t'; };
    while (begin < end && blank(begin))
        ++begin;
    while (end > begin && blank(end - 1))
        --end;
    return text.sliced(begin, end - begin).toString();
}

std::optional<QString> decoded(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.contains(QChar(u'\0')))
        return std::nullopt;
    return text;
}

// Lines as the manager reads them: comments dropped (also between continued lines) and lines
// ending in a backslash joined with the next.
QStringList logicalLines(const QString& text)
{
    static const QRegularExpression lineEnd(u"\r\n|\r|\n"_s);
    QStringList lines;
    QString pending;
    bool continuing = false;
    for (const QString& raw : text.split(lineEnd)) {
        const QString line = stripped(raw);
        if (line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        if (line.endsWith(u'\\')) {
            pending += line.chopped(1) + u' ';
            continuing = true;
            continue;
        }
        lines.append(pending + line);
        pending.clear();
        continuing = false;
    }
    if (continuing)
        lines.append(pending);
    return lines;
}

// The one command the service starts with; an empty ExecStart= clears the ones before it.
std::optional<QString> execStart(const QStringList& lines)
{
    QString section;
    QStringList commands;
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return std::nullopt;
            section = line.sliced(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            return std::nullopt;
        if (section != u"Service" || stripped(QStringView(line).first(equals)) != u"ExecStart")
            continue;
        const QString value = stripped(QStringView(line).sliced(equals + 1));
        if (value.isEmpty())
            commands.clear();
        else
            commands.append(value);
    }
    if (commands.size() != 1)
        return std::nullopt;
    return commands.first();
}

std::optional<QString> rootOfCommand(const QString& command)
{
    static const QRegularExpression blanks(u"[ \t]+"_s);
    for (const QChar special : u"\"'\\%$"_s) {
        if (command.contains(special))
            return std::nullopt;
    }
    const QStringList words = command.split(blanks, Qt::SkipEmptyParts);
    if (words.size() != 3 || words[2] != u"run")
        return std::nullopt;
    const QString& script = words[1];
    if (!script.startsWith(u'/'))
        return std::nullopt;
    const qsizetype slash = script.lastIndexOf(u'/');
    if (QStringView(script).sliced(slash + 1) != u"speaker.py")
        return std::nullopt;
    const QString root = slash == 0 ? u"/"_s : script.first(slash);
    if (words[0] != childPath(root, u".venv/bin/python"))
        return std::nullopt;
    return root;
}

}  // namespace

std::optional<QString> agentRoot(const QByteArray& unitFile)
{
    const std::optional<QString> text = decoded(unitFile);
    if (!text)
        return std::nullopt;
    const std::optional<QString> command = execStart(logicalLines(*text));
    if (!command)
        return std::nullopt;
    return rootOfCommand(*command);
}

QString childPath(const QString& folder, QStringView relative)
{
    if (folder.endsWith(u'/'))
        return folder + relative;
    return folder + u'/' + relative;
}

}  // namespace SpeakerUnitFile
