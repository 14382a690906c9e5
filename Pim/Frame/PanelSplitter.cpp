// The list and side panel of a module frame.
#include "Pim/Frame/PanelSplitter.h"

#include <algorithm>

TPanelSplitter::TPanelSplitter(QWidget *list, QWidget *panel, QWidget *parent) : QSplitter(Qt::Horizontal, parent)
{
    addWidget(list);
    addWidget(panel);
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    setChildrenCollapsible(false);
    connect(this, &QSplitter::splitterMoved, this, [this] { m_panelWidth = sizes().value(1); });
}

void TPanelSplitter::SetPanelWidth(int width)
{
    m_panelWidth = width;
    // A hidden splitter may still be narrow: the list keeps room of its own.
    const int total = std::max(this->width(), m_panelWidth + 200);
    setSizes({total - m_panelWidth, m_panelWidth});
}
