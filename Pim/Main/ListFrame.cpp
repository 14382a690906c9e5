// The list frames' shared shape.
#include "Pim/Main/ListFrame.h"

#include "Pim/Main/ReportList.h"
#include "Pim/Main/SlotComboBox.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Hands back the same pointer with its own type, so a control can be made, named and stored in one
// expression without a cast.
template <class Widget>
Widget *Named(Widget *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

ListFrameWidgets BuildListFrame(QWidget *frame, const QString &name)
{
    ListFrameWidgets w{};
    w.panel = Named(new QWidget(frame), name + "Panel");
    w.title = Named(new QLabel(w.panel), name + "StaticText");
    w.groupLabel = Named(new QLabel(w.panel), name + "GroupLabel");
    w.groupBox = Named(new TSlotComboBox(w.panel), name + "GroupBox");
    w.groupLabel->setBuddy(w.groupBox);
    auto *top = new QHBoxLayout(w.panel);
    top->setContentsMargins(4, 2, 4, 2);
    top->addWidget(w.title);
    top->addStretch();
    top->addWidget(w.groupLabel);
    top->addWidget(w.groupBox);

    // The list goes in before the preview panel, which gives them the splitter indexes 0 and 1.
    // The stretch factors below and the sizes in SetListColumns rely on that order.
    w.splitter = Named(new QSplitter(Qt::Horizontal, frame), name + "Splitter");
    w.view = Named(new TReportList(w.splitter), name + "View");
    w.showPanel = Named(new QWidget(w.splitter), "Show" + name + "Panel");
    w.showNum = Named(new QLabel(w.showPanel), "Show" + name + "Num");
    w.showMemo = Named(new QPlainTextEdit(w.showPanel), name + "ShowMemo");
    w.showMemo->setReadOnly(true);
    auto *preview = new QVBoxLayout(w.showPanel);
    preview->setContentsMargins(0, 0, 0, 0);
    preview->addWidget(w.showNum);
    preview->addWidget(w.showMemo);
    w.splitter->addWidget(w.view);
    w.splitter->addWidget(w.showPanel);
    // Extra width goes to the list, and the preview keeps its width when the window grows.
    w.splitter->setStretchFactor(0, 1);
    w.splitter->setStretchFactor(1, 0);
    w.splitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(w.panel);
    layout->addWidget(w.splitter, 1);
    return w;
}

QAction *NewFrameAction(QObject *owner, const char *name)
{
    auto *action = new QAction(owner);
    action->setObjectName(name);
    return action;
}

void SetListColumns(const ListFrameWidgets &widgets, const QStringList &captions, std::span<const int32_t> widths,
                    int panelWidth)
{
    TReportList *view = widgets.view;
    view->setUpdatesEnabled(false);
    view->clear();
    view->setColumnCount(int(captions.size()));
    view->setHeaderLabels(captions);
    // Stops at the shorter of the two. With three captions, the four values ListWidths returns for
    // three columns fit as they are: the last one, the panel width, is not used here.
    for (int column = 0; column < captions.size() && size_t(column) < widths.size(); ++column)
        view->header()->resizeSection(column, widths[column]);
    // The list gets at least 200 pixels even when the splitter is still narrow. With a panel of
    // 250 and a splitter 100 wide, total is 450 and the sizes are 200 and 250; QSplitter then
    // scales them to the room it has.
    const int total = std::max(widgets.splitter->width(), panelWidth + 200);
    widgets.splitter->setSizes({total - panelWidth, panelWidth});
    view->setUpdatesEnabled(true);
    view->setFocus();
}

// The result has one entry more than the list has columns, so a reader must take the last one as
// the panel width.
std::vector<int32_t> ListWidths(const ListFrameWidgets &widgets, int panelWidth)
{
    std::vector<int32_t> widths;
    for (int column = 0; column < widgets.view->columnCount(); ++column)
        widths.push_back(widgets.view->header()->sectionSize(column));
    widths.push_back(panelWidth);
    return widths;
}

// These are the frame's own actions; the window's New, Edit and Delete get their captions in
// TPIMForm::FormShow.
void CaptionRecordActions(TModuleFrame &frame, PIMSTRING &strings)
{
    const std::pair<QAction *, int> captions[] = {{frame.New, STR_NEW}, {frame.Delete, STR_DELETE}, {frame.Edit, STR_EDIT}};
    for (const auto &[action, id] : captions) {
        action->setText(strings.Text(id));
        action->setToolTip(strings.Text(id));
    }
}

int SelectedRowOrSay(TReportList *view, const QString &text, const QString &caption)
{
    // A negative row is passed on after the message, so the caller has to stop on it but need not
    // report it again.
    const int row = view->SelectedRow();
    if (row < 0)
        ShowMessageBox(view, text, caption, MessageButtons::Ok, MessageIcon::Error);
    return row;
}

QString ShownCp936(std::string_view cp936)
{
    return QString::fromStdString(Cp936ToUtf8Lossy(cp936));
}
