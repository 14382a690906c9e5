// The viewer's window tests: the main window on screen over a test's own
// folder, its dialogs answered by a script, and what its lists show read
// back as texts.
#ifndef DMTOOL_VIEWER_TESTS_WINDOWTESTSUPPORT_H
#define DMTOOL_VIEWER_TESTS_WINDOWTESTSUPPORT_H

#include "dmtool/viewer/MainForm.h"
#include "dmtool/viewer/tests/ViewerTestSupport.h"
#include "platform/dialogscript.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FormControls.h"

#include <QAbstractItemModel>
#include <QTreeView>
#include <memory>
#include <vector>

class ViewerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        form = std::make_unique<TMainForm>();
        form->show();
    }

    QString Path(const std::string &name) const { return QString::fromStdString(folder.file(name)); }

    QAbstractItemModel *Records() const { return Control<QTreeView>(form.get(), "RecordList")->model(); }

    QStringList Captions() const
    {
        QStringList captions;
        for (int c = 0; c < Records()->columnCount(); ++c)
            captions << Records()->headerData(c, Qt::Horizontal).toString();
        return captions;
    }

    QStringList Row(int row) const
    {
        QStringList texts;
        for (int c = 0; c < Records()->columnCount(); ++c)
            texts << Records()->index(row, c).data().toString();
        return texts;
    }

    QStringList Column(int column) const
    {
        QStringList texts;
        for (int r = 0; r < Records()->rowCount(); ++r)
            texts << Records()->index(r, column).data().toString();
        return texts;
    }

    // The message boxes shown so far.
    std::vector<ShownDialog> Messages() const
    {
        std::vector<ShownDialog> boxes;
        for (const ShownDialog &shown : script.Shown())
            if (shown.kind == DialogKind::MessageBox)
                boxes.push_back(shown);
        return boxes;
    }

    // Chooses the database in the open dialog.
    void Open(const std::string &path)
    {
        script.AnswerPath(QString::fromStdString(path));
        Click(form.get(), "OpenBtn");
    }

    TempFolder folder;
    DialogScript script;
    std::unique_ptr<TMainForm> form;
};

#endif
