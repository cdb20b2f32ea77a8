#pragma once

#include "design/MacControlState.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

// What the talk face shows: the persona's portrait in a square of portraitSide, or, where the
// environment says portraits are off, a microphone glyph (a stop glyph while recording) on a filled
// circle, in accent colours when the theme has them. The portrait is made by the given function,
// only while it shows, and laid over the label's middle. Its clicks are its face's.
class MacTalkLabel final : public QWidget {
    Q_OBJECT

public:
    // Makes the portrait view as a child of the given parent.
    using Portrait = std::function<QWidget*(QWidget* parent)>;

    // The glyph's circle, before the UI scale.
    static constexpr qreal GlyphFrame = 32;
    static constexpr qreal GlyphPoints = 15;

    // portraitSide: already scaled by the UI scale.
    MacTalkLabel(qreal portraitSide, Portrait portrait, QWidget* parent = nullptr);

    void setPortraitSide(qreal side);
    void setRecording(bool recording);

    bool showsPortrait() const { return m_showPortrait; }
    // The portrait view while it shows.
    QWidget* portrait() const { return m_portrait; }
    // The glyph's symbol name.
    QString glyph() const;
    QColor glyphColour() const;
    QColor circleColour() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placePortrait();

    const Portrait m_makePortrait;
    qreal m_portraitSide;
    bool m_recording = false;
    bool m_showPortrait = true;
    MacControlEnvironment m_environment;
    QPointer<QWidget> m_portrait;
    QPixmap m_glyph;
};
