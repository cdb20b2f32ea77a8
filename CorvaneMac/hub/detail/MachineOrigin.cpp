#include "hub/detail/MachineOrigin.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

bool isPathSafeOrigin(const QString& origin)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(u"[a-z0-9-]{1,64}"_s));
    return pattern.match(origin).hasMatch();
}
