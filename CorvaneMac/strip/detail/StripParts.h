#pragma once

#include "design/MacControlState.h"
#include "speaker/MacStripStatus.h"
#include "strip/MacStripContent.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

class MacModelIcon;
class MacVoiceWaveform;
class QHBoxLayout;

// The mark before the status line by tone: a dot (accent or teal), a warning triangle (amber) or a
// crossed speaker; none while speaking or listening. Screen readers pass over it.
class StripIndicator final : public QWidget {
    Q_OBJECT

public:
    explicit StripIndicator(QWidget* parent = nullptr);

    void setTone(MacStripStatus::Tone tone);
    MacStripStatus::Tone tone() const { return m_tone; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    MacStripStatus::Tone m_tone = MacStripStatus::Tone::speaking;
    MacControlEnvironment m_environment;
    QPixmap m_symbol;
    QColor m_dot;
};

// The status view: the line (indicator, model icon, text) over the voice waveform, read by screen
// readers as one element.
class StripStatusView final : public QWidget {
    Q_OBJECT

public:
    explicit StripStatusView(QWidget* parent = nullptr);

    void present(const MacStripContent& content);

    StripIndicator* indicator() const { return m_indicator; }
    // The model brand's icon while it shows, else none.
    MacModelIcon* modelIcon() const;
    QLabel* text() const { return m_text; }
    MacVoiceWaveform* waveform() const { return m_waveform; }
    // Where the line lies, in the view's coordinates, and the help it gives there.
    QRect lineRect() const;
    QString lineHelp() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshEnvironment();
    void elide();

    QWidget* m_line;
    QHBoxLayout* m_lineLayout;
    StripIndicator* m_indicator;
    MacModelIcon* m_modelIcon = nullptr;
    QLabel* m_text;
    MacVoiceWaveform* m_waveform;
    QString m_fullText;
};

// The plain button that the status view labels while the strip is not pinned: it lies over the
// status and draws nothing itself. Over the status's line it gives the line's help, elsewhere its
// own.
class StripOpenButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit StripOpenButton(const StripStatusView* label, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const StripStatusView* m_label;
};
