#include "support/ShownToolTip.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocument>
#include <QToolTip>

QString shownToolTip(QWidget* widget)
{
    QToolTip::hideText();
    const QPoint centre = widget->rect().center();
    QHelpEvent asked(QEvent::ToolTip, centre, widget->mapToGlobal(centre));
    QApplication::sendEvent(widget, &asked);
    return visibleToolTip();
}

QString visibleToolTip()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* tip = qobject_cast<QLabel*>(window);
        if (!tip || !tip->isVisible() || window->objectName() != QLatin1String("qtooltip_label"))
            continue;
        const bool rich = tip->textFormat() == Qt::RichText
            || (tip->textFormat() == Qt::AutoText && Qt::mightBeRichText(tip->text()));
        if (!rich)
            return tip->text();
        QTextDocument read;
        read.setHtml(tip->text());
        return read.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
    }
    return {};
}
