#include "support/DemoHubState.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

QJsonObject demoHubState(bool muted)
{
    QJsonObject state;
    state.insert(u"speaker"_s, u"mac"_s);
    state.insert(u"muted"_s, muted);
    state.insert(u"language"_s, u"en"_s);
    state.insert(u"devices"_s, QJsonArray());
    return state;
}
