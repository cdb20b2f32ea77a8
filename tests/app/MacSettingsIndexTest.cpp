/*
 * Checks the settings index against itself and against the key declarations found in the
 * application's source text. One test walks settingsIndex() for repeated names and empty fields.
 * The other gathers name and owner pairs from the sources with a regular expression and compares
 * them with the index in both directions, so a key missing on either side fails.
 */
#include "app/MacSettingsIndex.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(MacSettingsIndex, everyNameIsListedOnceWithItsOwnerAndDefault)
{
    QSet<QString> names;
    for (const SettingsKey& key : settingsIndex()) {
        const QString name = key.name.toString();
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(names.contains(name)) << "two owners share the key";
        names.insert(name);
        EXPECT_FALSE(key.owner.isEmpty());
        EXPECT_FALSE(key.defaultValue.isEmpty());
    }
}

// Both as "name (owner)" lines, sorted, so a failure names the keys that differ.
std::string listing(const QHash<QString, QString>& owners)
{
    QStringList lines;
    for (auto entry = owners.cbegin(); entry != owners.cend(); ++entry)
        lines.append(entry.key() + u" ("_s + entry.value() + u')');
    // QHash iterates in no fixed order; without the sort, equal maps could give different texts.
    lines.sort();
    return lines.join(u'\n').toStdString();
}

// Reads the declarations from the application's sources: a key declared but not listed would
// escape the duplicate check above.
TEST(MacSettingsIndex, everyDeclaredKeyIsListedAndDeclaredInItsOwnersHeader)
{
    // With the multiline option ^ matches at each line start, and \s* also spans line breaks, so
    // the owner may stand on the line after the name.
    const QRegularExpression declaration(
        uR"re(^\s*static constexpr SettingsKey \w+\{u"([^"]+)",\s*u"([^"]+)")re"_s,
        QRegularExpression::MultilineOption);
    QHash<QString, QString> declaredOwners;
    QDirIterator sources(QStringLiteral(CORVANE_APP_SOURCES), {u"*.h"_s, u"*.cpp"_s}, QDir::Files,
                         QDirIterator::Subdirectories);
    while (sources.hasNext()) {
        QFile file(sources.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch& match : declaration.globalMatch(text)) {
            SCOPED_TRACE(match.captured(1).toStdString());
            // An owner Foo must declare its keys in Foo.h; a match in a .cpp file fails here.
            EXPECT_EQ(QFileInfo(file.fileName()).fileName(), match.captured(2) + u".h"_s);
            declaredOwners.insert(match.captured(1), match.captured(2));
        }
    }
    QHash<QString, QString> listedOwners;
    for (const SettingsKey& key : settingsIndex())
        listedOwners.insert(key.name.toString(), key.owner.toString());
    EXPECT_EQ(listing(declaredOwners), listing(listedOwners));
}

}  // namespace
