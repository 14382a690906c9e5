// The splitter of a module frame: its list on the left, a side panel on the
// right (the preview of a note, a message, a remark). The panel keeps the
// width it was given or the person dragged it to when the window is resized,
// and that width is what the frame stores in Size.dat, also while the frame
// is hidden (when the splitter's own sizes are not kept up to date).
#ifndef PIM_FRAME_PANELSPLITTER_H
#define PIM_FRAME_PANELSPLITTER_H

#include <QSplitter>

class TPanelSplitter : public QSplitter {
    Q_OBJECT
public:
    // list and panel become the splitter's two children.
    TPanelSplitter(QWidget *list, QWidget *panel, QWidget *parent = nullptr);

    int PanelWidth() const { return m_panelWidth; }
    void SetPanelWidth(int width);

private:
    int m_panelWidth = 185;
};

#endif
