#pragma once

#include "voices/MacDefaultVoiceRow.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

// The rows of the default-voice list, top to bottom in the order given. A catalog holds thousands of
// voices, so a row widget is made only once its place comes within a screenful of the part of the
// list that shows (through every scroll area and window above it); until then the list only keeps
// its facts and reserves its height. A row once made stays, kept by its voice's id and given each
// new facts in place. A row's height follows from which lines it has, its divider and its preview
// button, so the list measures each such shape once and knows every place without a widget.
class MacDefaultVoiceList final : public QWidget {
    Q_OBJECT

public:
    explicit MacDefaultVoiceList(QWidget* parent = nullptr);
    ~MacDefaultVoiceList() override;

    void setFacts(const QList<MacDefaultVoiceRow::Facts>& facts);
    qsizetype count() const { return m_facts.size(); }
    // The rows made so far, in list order.
    QList<MacDefaultVoiceRow*> rows() const;
    // The row of the voice; none while it is not made yet or the voice is not listed.
    MacDefaultVoiceRow* row(const QString& voiceID) const;
    // Where the row of the voice stands in the list; empty when the voice is not listed.
    QRect rowFrame(const QString& voiceID) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void chosen(const QString& voiceID);
    void previewToggled(const QString& voiceID);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Which lines a row has, its divider and its preview button, as bits.
    using Shape = int;

    static Shape shapeOf(const MacDefaultVoiceRow::Facts& facts);
    int heightOf(const MacDefaultVoiceRow::Facts& facts);
    void measure();
    void placeRow(qsizetype index);
    // Puts the row's stops between those of the nearest made rows before and after it.
    void chainTabs(qsizetype index);
    void watchAncestors();
    void unwatchAncestors();
    // The part of the list that shows, in its own coordinates; empty while hidden.
    QRect shownRect() const;
    void buildNearView();
    MacDefaultVoiceRow* build(qsizetype index);

    QList<MacDefaultVoiceRow::Facts> m_facts;
    QList<MacDefaultVoiceRow*> m_rows;  // per fact; none until made
    QList<int> m_tops;  // per fact, and the list's height last
    QHash<Shape, int> m_heights;
    int m_width = 0;
    MacDefaultVoiceRow* m_ruler;  // hidden: measures the shapes
    QList<QPointer<QWidget>> m_watched;
};
