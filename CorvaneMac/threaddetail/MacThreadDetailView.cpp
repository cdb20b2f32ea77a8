#include "threaddetail/MacThreadDetailView.h"

#include "shell/MacEmptyPageTitle.h"

MacThreadDetailView::MacThreadDetailView(MacThreadModel* model, QList<SessionCard> among,
                                         MacThreadsModel* threads, MacAttentionModel* attention,
                                         QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_among(std::move(among))
    , m_threads(threads)
    , m_attention(attention)
{
    new MacEmptyPageTitle(this);
}
