#include "threads/MacThreadsModel.h"

#include "threads/MacThreadHistoryModel.h"
#include "threads/MacThreadModel.h"

#include <utility>

MacThreadsModel::MacThreadsModel(MacHubModel& hub, QObject* parent)
    : QObject(parent), m_hub(hub), m_history(new MacThreadHistoryModel(hub, nullptr, this))
{
}

MacThreadsModel::~MacThreadsModel() = default;

void MacThreadsModel::setSelected(std::optional<SessionCard> card)
{
    if (m_selected == card)
        return;
    m_selected = std::move(card);
    Q_EMIT selectedChanged();
    Q_EMIT changed();
}

void MacThreadsModel::setSubthreadStack(QList<SessionCard> stack)
{
    if (m_subthreadStack == stack)
        return;
    m_subthreadStack = std::move(stack);
    Q_EMIT subthreadStackChanged();
    Q_EMIT changed();
}

MacThreadModel& MacThreadsModel::modelFor(const SessionCard& card)
{
    if (MacThreadModel* cached = m_models.value(card.id()))
        return *cached;
    auto* model = new MacThreadModel(card, &m_hub, this);
    m_models.insert(card.id(), model);
    Q_EMIT modelsChanged();
    Q_EMIT changed();
    return *model;
}

MacThreadModel* MacThreadsModel::selectedModel() const
{
    return m_selected ? m_models.value(m_selected->id()) : nullptr;
}

void MacThreadsModel::stopSelectedVoice()
{
    MacThreadModel* model = selectedModel();
    if (model && model->recorder())
        model->cancelVoice();
}

void MacThreadsModel::select(const SessionCard& card)
{
    if (!m_selected || m_selected->id() != card.id())
        stopSelectedVoice();
    setSubthreadStack({});
    setSelected(card);
    modelFor(card);
}

void MacThreadsModel::openSubthread(const SessionCard& card)
{
    if (m_selected && m_selected->id() != card.id()) {
        stopSelectedVoice();
        setSubthreadStack(m_subthreadStack + QList<SessionCard>{*m_selected});
    }
    setSelected(card);
    modelFor(card);
}

bool MacThreadsModel::popSubthread()
{
    if (m_subthreadStack.isEmpty())
        return false;
    QList<SessionCard> stack = m_subthreadStack;
    const SessionCard previous = stack.takeLast();
    setSubthreadStack(std::move(stack));
    stopSelectedVoice();
    setSelected(previous);
    modelFor(previous);
    return true;
}

void MacThreadsModel::cancelAllVoice()
{
    for (MacThreadModel* model : std::as_const(m_models))
        model->cancelVoice();
}

bool MacThreadsModel::hasVoiceActivity() const
{
    for (const MacThreadModel* model : m_models) {
        if (model->recorder() || (model->voice() && model->voice()->ends))
            return true;
    }
    return false;
}
