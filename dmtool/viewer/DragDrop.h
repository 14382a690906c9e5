// A panel that takes files dropped on it from a file manager (drops of local
// file URLs) and reports their full names, in the order the drop lists them,
// with the drop point in its own coordinates. Drops on its children come to
// it too, unless a child takes drops itself.
#ifndef DMTOOL_VIEWER_DRAGDROP_H
#define DMTOOL_VIEWER_DRAGDROP_H

#include <QFrame>
#include <QStringList>

class TFileDropTarget : public QFrame {
    Q_OBJECT
public:
    explicit TFileDropTarget(QWidget *parent = nullptr);

signals:
    void OnDropFiles(QObject *Sender, const QStringList &FileList, int X, int Y);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

#endif
