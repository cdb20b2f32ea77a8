#include "support/DemoHubState.h"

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

QJsonArray demoSessionCards()
{
    const auto card = [](const QString& thread, const QString& label) {
        return QJsonObject{{u"origin"_s, u"laptop"_s}, {u"thread"_s, thread}, {u"label"_s, label},
                           {u"route"_s, u"tmux"_s},    {u"online"_s, true}};
    };
    return {card(u"t1"_s, u"Fix the build"_s), card(u"t2"_s, u"Write the release notes"_s)};
}
