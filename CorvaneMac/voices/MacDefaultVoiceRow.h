#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class MacButton;
class VoiceRowBody;

// One voice of the default-voice list: its name, accent, a badge when it is not installed and a
// line when its preview failed, a checkmark while it is the default, and the round preview button
// at its end when the voice has a sample to play. An interactive row is a button that chooses the
// voice; any other row is text. A divider runs above every row but the first. The row shows the
// facts it is given and changes only what differs; it keeps no state of its own.
class MacDefaultVoiceRow final : public QWidget {
    Q_OBJECT

public:
    struct Facts {
        QString id;
        QString name;
        std::optional<QString> accent;
        // "Not downloaded" or "Unavailable" for a voice that is not installed.
        std::optional<QString> badge;
        bool previewFailed = false;
        bool selected = false;
        // A button that chooses the voice, enabled or not.
        bool interactive = false;
        bool enabled = true;
        // "Saving…" or "Unsaved" while the voice is the unsaved choice.
        QString value;
        bool showsPreview = false;
        bool previewing = false;
        bool divider = false;

        bool operator==(const Facts&) const = default;
    };

    static constexpr qreal PreviewTrailingPadding = 11;

    explicit MacDefaultVoiceRow(QWidget* parent = nullptr);

    void setFacts(const Facts& facts);
    const Facts& facts() const { return m_facts; }
    VoiceRowBody* body() const { return m_body; }
    // None until the row first shows a preview button.
    MacButton* previewButton() const { return m_preview; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void chosen(const QString& voiceID);
    void previewToggled(const QString& voiceID);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshPreview();
    void placeParts();
    int dividerHeight() const { return m_facts.divider ? 1 : 0; }

    Facts m_facts;
    VoiceRowBody* m_body;
    MacButton* m_preview = nullptr;
};
