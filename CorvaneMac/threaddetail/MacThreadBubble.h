#pragma once

#include "design/KeyedRows.h"
#include "hub/HubClient.h"
#include "hub/MacModelBrand.h"
#include "hub/ThreadMessage.h"
#include "threaddetail/detail/RowLeaves.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <optional>

class MacButton;
class MacModelIcon;
class MacThreadAttachmentCache;
class MacThreadAttachmentImageView;
class MacThreadMarkdownView;
class QBoxLayout;
class QMenu;
class QVBoxLayout;

// One message of an open thread: the user's on the right, the agent's on the left. Its markdown
// (the short form of a long reply until the holder expands it), its images, a line of metadata
// (how the user sent it, or the agent's name and brand; the time; a copy button while the pointer
// is over the row) and, under an agent reply that delegated work, a row per delegated task. Its
// context menu copies the message or one of its first four links.
//
// The holder keeps one bubble per message and gives it each new version of the message; parts that
// did not change keep their widgets (an image keeps its load, the text its selection).
class MacThreadBubble final : public QWidget {
    Q_OBJECT

public:
    static constexpr int CopiedMilliseconds = 1400;
    static constexpr qsizetype MaximumLinkItems = 4;

    // Where the image views fetch from: the thread's machine and id, the pairing generation the
    // thread was opened under, and the hub client (none when unpaired).
    struct ImageSource {
        QString origin;
        QString thread;
        qint64 pairingGeneration = 0;
        std::optional<HubClient> client;
    };

    // The cache must outlive the bubble; the threads model owns it.
    explicit MacThreadBubble(MacThreadAttachmentCache& cache, QWidget* parent = nullptr);

    void setMessage(const ThreadMessage& message);
    const ThreadMessage& message() const { return m_message; }
    // The agent's display label and brand, shown on agent messages.
    void setAgent(const std::optional<QString>& label, std::optional<MacModelBrand> brand);
    void setImageSource(const ImageSource& source);
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    // Whether the holder can open a delegated task's own thread.
    void setCanOpenDelegates(bool canOpen);

    // Puts the message's full text on the clipboard and shows it copied for 1.4 s.
    void copyMessage();
    bool isCopied() const { return m_copied; }
    bool isHovering() const { return m_hovering; }
    // The context menu of the bubble's body, for the caller to show and own.
    QMenu* makeContextMenu(QWidget* parent);

    // The text the bubble shows: the short form while collapsed, else the text.
    QString displayedText() const;
    bool hasMeta() const;
    // The message's text (or "1 image", "2 images" without text), after "You: " for the user's
    // own, followed by the delegated tasks' titles and statuses.
    static QString accessibilityText(const ThreadMessage& message);
    static QList<ThreadContentBlock> imageBlocks(const ThreadMessage& message);
    // The message's time of day in the locale's short format; none without a date.
    static std::optional<QString> timeLabel(const ThreadMessage& message);

    SurfaceBox* body() const { return m_body; }
    QWidget* metaLine() const { return m_meta; }
    MacButton* copyButton() const { return m_copy; }
    SymbolView* micSymbol() const { return m_mic; }
    TextView* viaText() const { return m_via; }
    TextView* agentText() const { return m_agentLabel; }
    TextView* timeText() const { return m_time; }
    MacModelIcon* brandIcon() const { return m_brandIcon; }
    MacThreadMarkdownView* markdownView() const { return m_markdown; }
    MacButton* expandButton() const { return m_expand; }
    // The image views shown, in order.
    QList<MacThreadAttachmentImageView*> imageViews() const;
    QWidget* delegatedBox() const { return m_delegated; }
    QList<RowButton*> delegatedRows() const;

Q_SIGNALS:
    void toggleExpandRequested();
    void inspectImageRequested(const QImage& image, const QString& title);
    void openDelegateRequested(const ThreadDelegate& delegate);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct DelegatedRow {
        RowButton* button = nullptr;
        MacModelIcon* brand = nullptr;
        SymbolView* fallback = nullptr;
        TextView* title = nullptr;
        TextView* status = nullptr;
        SymbolView* chevron = nullptr;
    };

    void buildMeta();
    void buildBody();
    DelegatedRow makeDelegatedRow();
    void refreshEnvironment();
    void arrangeSide();
    void showMessage();
    void showMeta();
    void showText();
    void showImages();
    void showDelegated();
    void showDelegatedRow(DelegatedRow& row, const ThreadDelegate& delegate);
    void setCopied(bool copied);
    void setHovering(bool hovering);

    MacThreadAttachmentCache& m_cache;
    ThreadMessage m_message;
    std::optional<QString> m_agentLabelText;
    std::optional<MacModelBrand> m_agentBrand;
    ImageSource m_imageSource;
    bool m_expanded = false;
    bool m_canOpen = false;
    bool m_copied = false;
    bool m_hovering = false;
    std::optional<bool> m_arrangedForUser;
    MacControlEnvironment m_environment;
    QColor m_textColour;
    QColor m_expandColour;

    QBoxLayout* m_row;
    QVBoxLayout* m_column;
    QWidget* m_meta = nullptr;
    QBoxLayout* m_metaRow = nullptr;
    MacButton* m_copy = nullptr;
    SymbolView* m_mic = nullptr;
    TextView* m_via = nullptr;
    MacModelIcon* m_brandIcon = nullptr;
    TextView* m_agentLabel = nullptr;
    TextView* m_separator = nullptr;
    TextView* m_time = nullptr;
    SurfaceBox* m_body = nullptr;
    MacThreadMarkdownView* m_markdown = nullptr;
    QWidget* m_images = nullptr;
    KeyedRows<QString, MacThreadAttachmentImageView*> m_imageViews;
    MacButton* m_expand = nullptr;
    SurfaceBox* m_delegated = nullptr;
    QList<DelegatedRow> m_delegatedRows;
};
