#include "talk/NewThreadRequest.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

bool isNewThreadRequest(const QString& transcript)
{
    // Unicode properties, so that any space counts before the words and the word boundary
    // holds for letters outside ASCII.
    static const QRegularExpression pattern(u"^\\s*(?:start a new thread|new thread)\\b"_s,
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(transcript).hasMatch();
}
