#pragma once

#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacPanelBackdrop.h"
#include "design/MacPalette.h"
#include "support/RenderScene.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

// A sheet of captioned rows of views on a panel backdrop over a busy desktop, for offscreen renders
// of views in one look: write the look's environment to desktop(), fill the rows, then render()
// shows the sheet at its size and grabs it.
class RenderSheet {
public:
    // The backdrop shows `level`; the sheet is at least `minimumWidth` wide.
    RenderSheet(MacGlassLevel level, int minimumWidth)
        : m_minimumWidth(minimumWidth)
    {
        auto* backdrop = new MacPanelBackdrop(nullptr, &m_desktop);
        backdrop->setLevel(level);
        backdrop->setCornerRadius(20);
        m_backdrop = backdrop;
        m_panel = new QWidget(&m_desktop);
        m_grid = new QGridLayout(m_panel);
        m_grid->setContentsMargins(24, 24, 24, 24);
        m_grid->setHorizontalSpacing(14);
        m_grid->setVerticalSpacing(10);
    }

    QWidget& desktop() { return m_desktop; }
    const QWidget& desktop() const { return m_desktop; }

    // A small label in the secondary ink of the environment it lands in.
    static QLabel* caption(const QString& text)
    {
        auto* label = new QLabel(text);
        MacEnvironment::observe(label, [label] {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, MacPalette::inkSecondary.resolve(label));
            label->setPalette(palette);
        });
        label->setFont(macFont(11, QFont::Normal));
        return label;
    }

    void addRow(const QString& title, const QList<QWidget*>& cells)
    {
        const int row = m_grid->rowCount();
        m_grid->addWidget(caption(title), row, 0, Qt::AlignLeft | Qt::AlignTop);
        for (int column = 0; column < cells.size(); ++column)
            m_grid->addWidget(cells[column], row, column + 1, Qt::AlignLeft | Qt::AlignTop);
    }

    // The view that has keyboard focus in the render.
    void focusOn(QWidget* view) { m_focus = view; }

    QImage render()
    {
        // Views read their environment for good once shown; only then are their sizes known.
        m_desktop.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_desktop));
        QApplication::processEvents();
        const QSize size = m_panel->sizeHint().expandedTo(QSize(m_minimumWidth, 0)) + QSize(40, 40);
        m_desktop.resize(size);
        m_backdrop->setGeometry(20, 20, size.width() - 40, size.height() - 40);
        m_panel->setGeometry(m_backdrop->geometry());
        m_desktop.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_desktop));
        if (m_focus)
            m_focus->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        return m_desktop.grab().toImage();
    }

private:
    const int m_minimumWidth;
    RenderDesktop m_desktop;
    QWidget* m_backdrop = nullptr;
    QWidget* m_panel = nullptr;
    QGridLayout* m_grid = nullptr;
    QWidget* m_focus = nullptr;
};
