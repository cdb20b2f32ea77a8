#pragma once

#include "design/KeyedRows.h"
#include "design/MacControlState.h"
#include "design/MacGlassTokens.h"
#include "home/MacInboxPreview.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class MacHubModel;
class MacModelIcon;
class QVBoxLayout;
struct MacMeterMetadata;

// One thread of the preview: the brand icon of its agent and model, its title and its status
// with a dot, in the needs-you colour for threads that need the user, else the active colour.
// Screen readers read it as one button "title, status" that opens the thread.
class MacInboxPreviewRow final : public QAbstractButton {
    Q_OBJECT

public:
    explicit MacInboxPreviewRow(QWidget* parent = nullptr);

    const MacInboxPreview::Row& row() const { return m_row; }
    void present(const MacInboxPreview::Row& row);
    // The dot's and the status's colour.
    QColor accent() const;
    bool isHovering() const { return m_hovering; }
    MacModelIcon* icon() const { return m_icon; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refreshEnvironment();
    void placeIcon();

    MacInboxPreview::Row m_row;
    MacModelIcon* m_icon = nullptr;
    MacControlEnvironment m_environment;
    MacGlassTokens m_tokens = MacGlassTokens::of(MacGlassTheme::frostedDark);
    bool m_hovering = false;
};

// The home page's short list of threads under the headers "PINNED & ACTIVE", "WORKING" and
// "NEEDS YOU". Rows are kept per thread and kind and updated in place; activating one calls
// `open` with its card. Screen readers see the group "home-inbox", also while it is empty.
class MacInboxPreviewSection final : public QWidget {
    Q_OBJECT

public:
    MacInboxPreviewSection(std::function<void(const SessionCard&)> open, QWidget* parent = nullptr);

    const MacInboxPreview& preview() const { return m_preview; }
    void present(const MacInboxPreview& preview);

    static QString header(MacInboxPreview::Kind kind);
    QList<MacInboxPreviewRow*> rows() const;
    QList<QWidget*> headers() const;

private:
    void refreshEnvironment();

    std::function<void(const SessionCard&)> m_open;
    MacInboxPreview m_preview;
    QVBoxLayout* m_column;
    // The sections' headers and rows, in order.
    KeyedRows<QString, QWidget*> m_entries;
};

// The card of the line being spoken among the hub's sessions and `extraSessions`: the one the
// playback meter names when it names something, else the one of the hub's speaking line.
std::optional<SessionCard> speakingCard(const MacHubModel& hub, const std::optional<MacMeterMetadata>& metadata,
                                        const QList<SessionCard>& extraSessions);
