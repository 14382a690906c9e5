/*
 * Filters drags down to local files: a drag without one is never accepted, and a drop passes its
 * files on through OnDropFiles.
 */
#include "dmtool/viewer/DragDrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

QStringList LocalFiles(const QMimeData *data)
{
    QStringList files;
    if (data)
        for (const QUrl &url : data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

} // namespace

TFileDropTarget::TFileDropTarget(QWidget *parent) : QFrame(parent)
{
    setAcceptDrops(true);
}

void TFileDropTarget::dragEnterEvent(QDragEnterEvent *event)
{
    // Left unaccepted, the drag gets no drop here.
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TFileDropTarget::dragMoveEvent(QDragMoveEvent *event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TFileDropTarget::dropEvent(QDropEvent *event)
{
    // Web addresses are left out, so a mixed drop reports only its local files.
    const QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    const QPoint point = event->position().toPoint();
    emit OnDropFiles(this, files, point.x(), point.y());
}
