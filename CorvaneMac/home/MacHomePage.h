#pragma once

#include <QWidget>

class MacAttentionModel;
class MacCaptionModel;
class MacHubModel;
class MacPushToTalk;
class MacThreadsModel;

// The home page: heading, talk button, captions, inbox preview and speaker output. Its content is
// not built yet. The models handed in are observed, never owned; the page owns its caption model.
class MacHomePage final : public QWidget {
    Q_OBJECT

public:
    MacHomePage(MacHubModel* hub, MacPushToTalk* talk, MacAttentionModel* attention, MacThreadsModel* threads,
                QWidget* parent = nullptr);

    MacHubModel* hub() const { return m_hub; }
    MacPushToTalk* talk() const { return m_talk; }
    MacAttentionModel* attention() const { return m_attention; }
    MacThreadsModel* threads() const { return m_threads; }
    MacCaptionModel* captions() const { return m_captions; }

private:
    MacHubModel* const m_hub;
    MacPushToTalk* const m_talk;
    MacAttentionModel* const m_attention;
    MacThreadsModel* const m_threads;
    MacCaptionModel* const m_captions;
};
