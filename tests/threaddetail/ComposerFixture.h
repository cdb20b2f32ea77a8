#pragma once

#include "threads/ThreadDictationFixture.h"

#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacGrowingTextEdit.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPanelState.h"
#include "threaddetail/MacThreadComposer.h"

#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// An open thread of a hub model paired with the local test hub, dictating with fake recorders on
// the manual clock, and its composer in a window that provides the panel's environment.
class ComposerFixture : public ThreadDictationFixture {
protected:
    static constexpr int HostWidth = 408;

    ComposerFixture()
    {
        host.resize(HostWidth, 240);
        MacEnvironment::write<MacPanelStateKey>(&host, QPointer(&panel));
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch(1);
    }

    ~ComposerFixture() override
    {
        delete composer;  // before the thread model it observes
    }

    // The thread of `card` opened, with its composer shown at the foot of the window.
    MacThreadComposer& compose(const SessionCard& card = threadCard())
    {
        openThread(card);
        return composeOpened();
    }

    MacThreadComposer& composeOpened()
    {
        composer = new MacThreadComposer(thread.get());
        host.layout()->addWidget(composer);
        composer->show();
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        return *composer;
    }

    template<typename Widget = MacButton>
    Widget* control(const QString& name) const
    {
        auto* found = host.findChild<Widget*>(name);
        EXPECT_NE(found, nullptr) << qPrintable(name);
        return found;
    }

    // What assistive technologies read of a widget.
    static QString accessibleName(QWidget* widget)
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    }
    static QAccessible::Role accessibleRole(QWidget* widget)
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->role() : QAccessible::NoRole;
    }

    QWidget host;
    MacPanelState panel{MacPanelPage::thread, clock, clock};
    MacThreadComposer* composer = nullptr;
};
