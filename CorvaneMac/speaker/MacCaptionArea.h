#pragma once

#include "design/MacControlState.h"
#include "speaker/detail/CaptionLine.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

class CaptionEdgeFade;
class MacCaptionHighlight;
class MacCaptionModel;
class QScrollArea;

// The caption model as a short transcript that scrolls itself: one line per piece of the
// utterance being spoken, the current piece in the primary ink over its highlight band and the
// earlier ones dimmed, the newest kept in view by a spring scroll, soft fades at the edges only
// where there is more to see, and a placeholder line while nothing is spoken. Lines are kept per
// piece id, so a revised piece changes its line in place; however often the model changes, the
// lines follow it at most once a frame. Follows the theme, the colour scheme, increased contrast,
// the glass level, the UI scale and low-resource mode (no animations) of its environment. Screen
// readers see one element "Captions" that reads the lines while a piece is current and holds the
// placeholder otherwise. Lines far out of view keep only their height.
class MacCaptionArea final : public QWidget {
    Q_OBJECT

public:
    // How far the content fades out at the top and bottom edges, in points.
    struct Fade {
        qreal top = 0;
        qreal bottom = 0;

        friend bool operator==(const Fade&, const Fade&) = default;
    };

    // The fade for content whose top lies at contentTop in a view of height viewHeight: only at an
    // edge the content overflows, and not at all in a view lower than 28 points.
    static Fade edgeFade(qreal contentTop, qreal contentHeight, qreal viewHeight);
    // The inset below the placeholder (and, less 6, after the last line) and above the content.
    static qreal bottomInset(qreal viewHeight);
    static qreal topInset(qreal viewHeight);

    // model is observed, never owned.
    explicit MacCaptionArea(MacCaptionModel* model, QWidget* parent = nullptr);

    // Playback is in its opening phase: the highlight shows at 0.75 of its strength.
    bool isOpening() const;
    void setOpening(bool opening);
    // The persona's voice name, named by the placeholder.
    const QString& voiceName() const { return m_voiceName; }
    void setVoiceName(const QString& name);
    // The lines' margin inside the area, left and right.
    qreal gutter() const { return m_gutter; }
    void setGutter(qreal gutter);

    // What is shown now, for the host and for tests.
    const CaptionLine* placeholder() const { return m_placeholder; }
    QList<const CaptionLine*> lines() const;
    const CaptionLine* currentLine() const;
    const MacCaptionHighlight* highlight() const { return m_highlight; }
    Fade fade() const;
    int scrollOffset() const;
    // The offset the current piece anchors the view at: its line's top when it is taller than
    // the view less 8, else the end of the transcript at the bottom.
    int anchoredOffset() const;
    // The lines joined for screen readers while a piece is current; empty otherwise.
    QString spokenText() const;
    bool isShowingPiece() const { return m_showing; }
    // A change of the model waits for the next frame to be shown.
    bool syncPending() const { return m_syncTimer.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Line {
        QString id;
        CaptionLine* widget = nullptr;
        qreal top = 0;
        qreal appearance = 1;  // 0 while it starts to come in, 1 once in place
    };

    void refreshEnvironment();
    // Follows the model at the next frame, at most once a frame.
    void scheduleSync();
    void sync();
    // Lays the content out; true when the current line's height changed.
    bool relayout();
    void placeLine(const Line& line);
    void placeHighlight();
    void updateInks(bool animated);
    void updateFade();
    // Lines far out of view let go of what they keep for drawing: a long line keeps megabytes.
    void releaseOutOfView();
    void scrollToCurrent(bool animated);
    void showPlaceholder(bool shown);
    CaptionLine* makeLine();
    void comeIn(Line& line);
    void goAway(CaptionLine* line);
    // Gives a line the area's style and text shadow.
    void dress(CaptionLine* line) const;
    Line* findLine(const QString& id);
    const Line* currentEntry() const;
    bool animates() const;
    // Starts a fade once the one it follows has ended (at once when none runs): the placeholder
    // and the lines take turns, never drawn over each other.
    static void startAfter(QVariantAnimation* fade, QVariantAnimation* following);
    void announceChange();

    QPointer<MacCaptionModel> m_model;
    MacControlEnvironment m_environment;
    CaptionLine::Style m_style;
    qreal m_shadowOpacity = 0;
    QColor m_shadowColour;
    QString m_voiceName;
    qreal m_gutter = 0;
    QScrollArea* m_scroll;
    QWidget* m_content;
    CaptionEdgeFade* m_fade;
    CaptionLine* m_placeholder;
    QPointer<QVariantAnimation> m_placeholderFade;
    QPointer<QVariantAnimation> m_linesLeaving;
    MacCaptionHighlight* m_highlight;
    QList<Line> m_lines;
    QString m_currentId;
    bool m_showing = false;
    qreal m_currentHeight = 0;
    QTimer m_syncTimer;
    QElapsedTimer m_lastSync;
    QVariantAnimation m_scrollSpring;
    int m_scrollFrom = 0;
    int m_scrollTarget = 0;
};
