#pragma once

#include <QMargins>
#include <QPointer>
#include <QString>

#include <optional>

class MacPageNotice;
class QBoxLayout;
class QVBoxLayout;

// The place of one problem notice on a page. The notice is made afresh whenever its text changes,
// or the issue it tells of does while the words stay the same, so that it is announced again; no
// text leaves the place empty. A place that fades with the page brings its notices in and takes
// them out with the page's spring while the page moves; any other shows and drops them at once.
class NoticeSlot {
public:
    enum class Motion { none, pageSpring };

    // The place, with its margins, at the end of column.
    explicit NoticeSlot(QBoxLayout* column, QMargins margins = {}, Motion motion = Motion::none);

    // issue tells the issue apart from one told in the same words before; moving is whether the
    // page animates now.
    void present(const std::optional<QString>& text, qint64 issue = 0, bool moving = false);
    MacPageNotice* notice() const { return m_notice; }

private:
    QVBoxLayout* m_layout;
    Motion m_motion;
    QPointer<MacPageNotice> m_notice;
    qint64 m_issue = 0;
};
