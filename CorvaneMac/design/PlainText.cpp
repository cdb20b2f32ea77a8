#include "design/PlainText.h"

#include <QEvent>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

const QString FilterName = u"plain-tooltip"_s;

// Shows the tooltip of the widget it watches as plain text.
class PlainToolTipFilter final : public QObject {
public:
    explicit PlainToolTipFilter(QWidget* widget) : QObject(widget)
    {
        setObjectName(FilterName);
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || watched != parent())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->toolTip().isEmpty())
            return false;  // Qt's own handling passes the question on to the parent
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), plainToolTipText(widget->toolTip()), widget, QRect(),
                           widget->toolTipDuration());
        return true;
    }
};

}  // namespace

QString literalAmpersands(const QString& text)
{
    QString literal = text;
    return literal.replace(u'&', u"&&"_s);
}

void setPlainToolTip(QWidget* widget, const QString& text)
{
    if (!widget->findChild<QObject*>(FilterName, Qt::FindDirectChildrenOnly))
        new PlainToolTipFilter(widget);
    widget->setToolTip(text);
}

QString plainToolTipText(const QString& text)
{
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}
